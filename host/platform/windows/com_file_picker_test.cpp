// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/base/text.h"
#include "host/shell/desktop_methods.h"

namespace sound {
namespace {

using namespace std::chrono_literals;

// A visible dialog-class window of this process.
HWND findDialog() {
    // Carries the process id in and the result out through LPARAM, because a captureless lambda
    // cannot hold state.
    struct Search {
        DWORD process = GetCurrentProcessId();
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            // "#32770" is the standard dialog window class; returning FALSE stops the enumeration
            // at the first match.
            if (process == search.process && IsWindowVisible(window) &&
                std::wstring(className) == L"#32770") {
                search.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The real dialog in a single-threaded apartment over a real owner window; a second thread
// answers the dialog once it shows.
class ComFilePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The dialog is created and run on this thread, so the thread joins a single-threaded
        // apartment first.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        owner_ = CreateWindowExW(0, L"STATIC", L"picker owner", WS_OVERLAPPEDWINDOW, 10, 10, 400,
                                 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // With no window station, the test is skipped, unless QV_REQUIRE_DISPLAY=1 turns the skip
        // into a failure.
        if (owner_ == nullptr) {
            const char* required = std::getenv("QV_REQUIRE_DISPLAY");
            ASSERT_FALSE(required != nullptr && std::string(required) == "1")
                << "QV_REQUIRE_DISPLAY=1 but no window could be created";
            GTEST_SKIP() << "no window station to create windows on";
        }
        desktop_.filePicker = platform::createFilePicker();
    }
    void TearDown() override {
        // Joined before the owner window is destroyed and COM is left, so the answerer never
        // touches a window that is gone.
        if (answerer_.joinable()) answerer_.join();
        if (owner_ != nullptr) DestroyWindow(owner_);
        CoUninitialize();
    }

    platform::WindowHandle owner() const {
        return static_cast<platform::WindowHandle>(reinterpret_cast<std::uintptr_t>(owner_));
    }

    // Waits for the dialog and runs `answer` on it from another thread.
    template <typename Answer>
    void whenShown(Answer answer) {
        // Polls every 20 ms for up to 30 s; if no dialog shows in that time, the thread returns
        // without answering.
        answerer_ = std::thread([this, answer] {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < deadline) {
                if (HWND dialog = findDialog()) {
                    // Written on the answerer thread and read on the test thread, hence the atomic
                    // member.
                    dialogOwner_ = GetWindow(dialog, GW_OWNER);
                    answer(dialog);
                    return;
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }

    HWND owner_ = nullptr;
    std::atomic<HWND> dialogOwner_ = nullptr;
    DesktopServices desktop_;
    std::thread answerer_;
};

TEST_F(ComFilePickerTest, CancellingTheDialogAnswersTheEmptyString) {
    // pickWavFile runs the modal dialog on the test thread and blocks there, so the answer must
    // come from this second thread; posting returns without waiting for the dialog.
    whenShown([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(pickWavFile(desktop_, owner()), "");
    // Checks that the owner passed to pickWavFile reached the dialog as its owner window.
    EXPECT_EQ(dialogOwner_.load(), owner_);
}

TEST_F(ComFilePickerTest, ChoosingAFileAnswersItsPathInUtf8) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    // Non-ASCII letters in the name test the UTF-16 to UTF-8 conversion of the chosen path.
    const std::wstring path = std::wstring(folder) + L"\u0635\u062f\u0627\u06cc take.wav";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    // Types the path into the dialog's file name box and presses its OK button.
    whenShown([path](HWND dialog) {
        HWND nameBox = nullptr;
        // The first Edit child found is taken as the file name box.
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM found) -> BOOL {
                wchar_t className[16] = {};
                GetClassNameW(child, className, 16);
                if (std::wstring(className) != L"Edit") return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&nameBox));
        if (nameBox != nullptr) {
            SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        }
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    // The expected path widens each wchar_t to char16_t, which is lossless on Windows, then
    // converts to UTF-8.
    EXPECT_EQ(pickWavFile(desktop_, owner()), toUtf8(std::u16string(path.begin(), path.end())));
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace sound
