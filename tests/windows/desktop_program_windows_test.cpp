// quorvane_sound.exe as the user and the desktop meet it, driven from another Windows program the
// way the desktop would: its window found by class and title, the restore request of a second
// copy, the tray icon's callback and menu, the close button, and the version block of the file.

// clang-format off
#include <windows.h>
// clang-format on
#include <gtest/gtest.h>
#include <shellapi.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "channel/program_version.h"
#include "host/platform/testing/test_environment.h"

namespace {

using sound::kProgramBuildVersion;
using sound::kProgramVersionNumbers;

constexpr wchar_t kWindowClass[] = L"QuorvaneSound.MainWindow";
constexpr wchar_t kTitle[] = L"Quorvane Sound";
constexpr UINT kRestoreRequest = 32821;
constexpr UINT kTrayCallback = 32822;
// How long the program may take to answer under Wine before a wait fails; not a speed check.
constexpr auto kPatience = std::chrono::seconds(20);

// The program's path as Windows sees it: Wine maps the Unix root to drive Z:.
std::wstring programPath() {
    std::wstring path;
    for (const char* c = QV_PROGRAM_PATH; *c != '\0'; ++c)
        path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return path.front() == L'\\' ? L"Z:" + path : path;
}

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The tray icon the program added under `window`, if any: only an icon that exists can be changed.
bool trayIconPresent(HWND window) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
}

// A running copy of the program; ended at the end of the test if it is still running.
class Program {
  public:
    explicit Program(const std::wstring& arguments = L"") {
        std::wstring commandLine = L"\"" + programPath() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &process_) != FALSE;
        if (started_) CloseHandle(process_.hThread);
    }
    ~Program() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return started_; }
    bool running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD processId() const { return process_.dwProcessId; }

    // The exit code once the program has ended within the patience; -1 if it has not.
    long exitCode() const {
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience);
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) !=
            WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<long>(code);
    }

  private:
    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

// Whether a window can be made at all (Wine needs an X display).
bool windowsCanBeMade() {
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

class DesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!windowsCanBeMade()) {
            QV_SKIP_UNLESS_REQUIRED(Display, "no window can be made (no X display?)");
            return;
        }
        std::array<wchar_t, MAX_PATH> folder{};
        GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        callLog_ = std::wstring(folder.data()) + L"quorvane_sound_app_calls_" +
                   std::to_wstring(GetCurrentProcessId()) + L".txt";
        DeleteFileW(callLog_.c_str());
        SetEnvironmentVariableW(L"QV_APP_CALL_LOG", callLog_.c_str());
        ASSERT_EQ(FindWindowW(kWindowClass, kTitle), nullptr) << "a copy runs already";
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"QV_APP_CALL_LOG", nullptr);
        DeleteFileW(callLog_.c_str());
    }

    // Starts the program and waits for its window to be shown with its first frame.
    HWND start(Program& program) {
        if (!program.started()) return nullptr;
        HWND window = nullptr;
        const bool shown = waitFor([&] {
            window = FindWindowW(kWindowClass, kTitle);
            return window != nullptr && IsWindowVisible(window);
        });
        return shown ? window : nullptr;
    }

    // What the app was told, one call a line ("windowVisible true").
    std::string appCalls() const {
        std::ifstream file(callLog_.c_str());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Closes the window with its close button and waits until it is hidden in the tray.
    void closeToTray(HWND window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window); }));
        ASSERT_TRUE(IsWindow(window));
    }

    std::wstring callLog_;
};

TEST_F(DesktopProgram, CloseHidesToTheTrayAndEveryRestoreShowsTheWindowAgain) {
    Program program;
    const HWND window = start(program);
    ASSERT_NE(window, nullptr) << "the window was never shown";
    EXPECT_FALSE(trayIconPresent(window)) << "no tray icon before the first close";

    closeToTray(window);
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(trayIconPresent(window));
    EXPECT_TRUE(waitFor([&] { return appCalls() == "windowVisible false\n"; })) << appCalls();

    struct Restore {
        const char* what;
        UINT message;
        LPARAM lParam;
    };
    const Restore restores[] = {
        {"restore request", kRestoreRequest, 0},
        {"left click on the tray icon", kTrayCallback, WM_LBUTTONUP},
    };
    for (const Restore& restore : restores) {
        PostMessageW(window, restore.message, 0, restore.lParam);
        EXPECT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; })) << restore.what;
        closeToTray(window);
    }
    EXPECT_TRUE(waitFor([&] {
        return appCalls() ==
               "windowVisible false\nwindowVisible true\nwindowVisible false\n"
               "windowVisible true\nwindowVisible false\n";
    })) << appCalls();

    // Other mouse events on the icon change nothing.
    SendMessageW(window, kTrayCallback, 0, WM_MOUSEMOVE);
    EXPECT_FALSE(IsWindowVisible(window));

    // A new taskbar: the icon is added again and the window stays in the tray.
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(trayIconPresent(window));
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(DesktopProgram, ASecondCopyBringsTheFirstWindowBackAndEndsWithZero) {
    Program first;
    const HWND window = start(first);
    ASSERT_NE(window, nullptr);
    closeToTray(window);

    Program second;
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(FindWindowExW(nullptr, window, kWindowClass, kTitle), nullptr)
        << "the second copy opened no window of its own";
    EXPECT_TRUE(waitFor([&] { return appCalls() == "windowVisible false\nwindowVisible true\n"; }))
        << appCalls();
}

// The program's tray menu once it is open: the pop-up menu window of the program's thread.
HWND openTrayMenu(HWND window, const Program& program) {
    PostMessageW(window, kTrayCallback, 0, WM_RBUTTONUP);
    HWND menu = nullptr;
    waitFor([&] {
        menu = FindWindowW(L"#32768", nullptr);
        DWORD owner = 0;
        if (menu != nullptr) GetWindowThreadProcessId(menu, &owner);
        return menu != nullptr && owner == program.processId() && IsWindowVisible(menu);
    });
    return menu;
}

TEST_F(DesktopProgram, TheTrayMenuOpensTheWindowOrQuitsCompletely) {
    Program program;
    const HWND window = start(program);
    ASSERT_NE(window, nullptr);
    closeToTray(window);

    // "باز کردن Quorvane Sound", the first command.
    HWND menu = openTrayMenu(window, program);
    ASSERT_NE(menu, nullptr) << "the right click opened no menu";
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }));
    closeToTray(window);

    // "خروج کامل", the last command: the program ends with 0 and leaves no icon behind.
    menu = openTrayMenu(window, program);
    ASSERT_NE(menu, nullptr);
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(trayIconPresent(window));
}

// One string of the program's version block (U.S. English, Unicode).
std::wstring versionString(const std::vector<char>& block, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
    return static_cast<const wchar_t*>(value);
}

TEST(ProgramFile, CarriesItsVersionBlock) {
    const std::wstring path = programPath();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    // The version the code was built with, as the update dialog shows it: "1.2.4+8".
    const std::wstring version(kProgramBuildVersion.begin(), kProgramBuildVersion.end());
    struct Entry {
        const wchar_t* name;
        const wchar_t* value;
    };
    const Entry entries[] = {
        {L"CompanyName", L"Quorvane"},
        {L"ProductName", L"Quorvane Sound"},
        {L"FileDescription", L"Quorvane Sound"},
        {L"InternalName", L"quorvane_sound"},
        {L"OriginalFilename", L"quorvane_sound.exe"},
        {L"FileVersion", version.c_str()},
        {L"ProductVersion", version.c_str()},
    };
    for (const Entry& entry : entries)
        EXPECT_EQ(versionString(block, entry.name), entry.value) << entry.value;

    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &fixed, &length));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    const auto [major, minor, patch, build] = kProgramVersionNumbers;
    EXPECT_EQ(info->dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(info->dwFileVersionLS, MAKELONG(build, patch));
    EXPECT_EQ(info->dwProductVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(info->dwProductVersionLS, MAKELONG(build, patch));
}

TEST(ProgramFile, CarriesItsIconAndManifest) {
    const HMODULE file = LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    // The icon 101 has an image at every size the desktop asks for.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
        ASSERT_NE(group, nullptr);
        auto* directory = static_cast<BYTE*>(LockResource(LoadResource(file, group)));
        const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        const HRSRC image = FindResourceW(file, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        ASSERT_NE(image, nullptr) << size;
        const HICON icon = CreateIconFromResourceEx(
            static_cast<BYTE*>(LockResource(LoadResource(file, image))),
            SizeofResource(file, image), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO iconInfo{};
        ASSERT_TRUE(GetIconInfo(icon, &iconInfo));
        BITMAP bitmap{};
        GetObjectW(iconInfo.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        DeleteObject(iconInfo.hbmColor);
        DeleteObject(iconInfo.hbmMask);
        DestroyIcon(icon);
    }
    const HRSRC manifest = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const std::string text(static_cast<const char*>(LockResource(LoadResource(file, manifest))),
                           SizeofResource(file, manifest));
    const auto [major, minor, patch, build] = kProgramVersionNumbers;
    const std::string identity = "version=\"" + std::to_string(major) + "." +
                                 std::to_string(minor) + "." + std::to_string(patch) + "." +
                                 std::to_string(build) + "\"";
    for (const std::string& part :
         {std::string("level=\"asInvoker\""), std::string(">PerMonitorV2<"),
          std::string(">true/pm<"), std::string("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
          identity}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    FreeLibrary(file);
}

}  // namespace
