// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/platform/main_thread.h"
#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

using namespace std::chrono_literals;

TEST(MainThreadScope, JoinsTheSingleThreadedApartmentForItsLifetime) {
    {
        const MainThreadScope scope;
        EXPECT_EQ(scope.result(), S_OK);
        // The thread is in the single-threaded apartment: it cannot join the other one.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    // Left again: the thread may join any apartment.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(joined, S_OK);
    if (SUCCEEDED(joined)) CoUninitialize();
}

TEST(MainThreadScope, LeavesAThreadInTheOtherApartmentAsItWas) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
        const MainThreadScope scope;
        EXPECT_EQ(scope.result(), RPC_E_CHANGED_MODE);
    }
    // Still in the multithreaded apartment: a second join there only counts.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
}

// A window whose procedure counts WM_USER messages.
int received = 0;

LRESULT CALLBACK countingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        ++received;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(ProcessWindowEvents, DispatchesPendingAndArrivingMessagesUntilTheDeadline) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = countingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorvaneMainThreadTest";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        // Wine creates windows only with an X display.
        QV_SKIP_UNLESS_REQUIRED(Display, "no window could be created");
    }
    received = 0;
    PostMessageW(window, WM_USER, 0, 0);
    processWindowEventsUntil(std::chrono::steady_clock::now());
    EXPECT_EQ(received, 1);  // what was pending, even with the deadline already past

    // A message from another thread while the pump waits is handled before the deadline.
    std::thread sender([window] {
        std::this_thread::sleep_for(20ms);
        PostMessageW(window, WM_USER, 0, 0);
    });
    processWindowEventsUntil(std::chrono::steady_clock::now() + 1s);
    sender.join();
    EXPECT_EQ(received, 2);
    DestroyWindow(window);
}

}  // namespace
}  // namespace sound::platform
