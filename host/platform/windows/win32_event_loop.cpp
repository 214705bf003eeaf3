/*
 * Runs posted tasks on the thread that created a hidden message-only window. post() appends each
 * task to a mutex-guarded queue and posts one private window message for it. Every such message,
 * whether run() or another message loop on that thread dispatches it, makes the window procedure
 * take and run the oldest task. The count of messages in flight lets a failed PostMessageW be made
 * up on a later post or run.
 */
#include "host/platform/windows/win32_event_loop.h"

#include <utility>

namespace sound::platform {

namespace {

constexpr wchar_t kTurnWindowClass[] = L"QuorvaneSound.Turns";
// Sent to the message-only window: run the oldest posted task.
constexpr UINT kRunTaskMessage = WM_APP + 1;

}  // namespace

Win32EventLoop::Win32EventLoop() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32EventLoop::windowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kTurnWindowClass;
    // A class that an earlier loop in this module already registered is reused. Any other failure
    // leaves window_ null, so valid() is false and post() queues tasks without posting messages.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    // HWND_MESSAGE gives a window that is never shown. `this` arrives in WM_NCCREATE as
    // lpCreateParams.
    window_ = CreateWindowExW(0, kTurnWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              module, this);
}

Win32EventLoop::~Win32EventLoop() {
    if (window_ != nullptr) DestroyWindow(window_);
}

void Win32EventLoop::post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    postRunMessages();
}

int Win32EventLoop::run() {
    MSG message{};
    while (true) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);  // WM_QUIT
        if (got == -1) return 1;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32EventLoop::exit(int code) {
    PostQuitMessage(code);
}

void Win32EventLoop::runOldest() {
    std::function<void()> task;
    {
        const std::lock_guard lock(mutex_);
        // Each delivered message pays off one message in flight, even when it finds the queue
        // empty.
        if (messagesOnTheirWay_ > 0) --messagesOnTheirWay_;
        if (tasks_.empty()) return;
        // Taken off the queue first: the task may post more, or run a modal loop that runs the
        // next.
        task = std::move(tasks_.front());
        tasks_.pop_front();
        // With one task and one message both gone, this posts only to make up for a PostMessageW
        // that failed earlier.
        postRunMessages();
    }
    if (task) task();
}

void Win32EventLoop::postRunMessages() {
    while (window_ != nullptr && messagesOnTheirWay_ < tasks_.size()) {
        if (!PostMessageW(window_, kRunTaskMessage, 0, 0)) return;  // retried with the next post
        ++messagesOnTheirWay_;
    }
}

LRESULT CALLBACK Win32EventLoop::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Stores the loop pointer in the window's user data, so later run messages can find the
        // object without a global.
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == kRunTaskMessage) {
        if (auto* loop =
                reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            loop->runOldest();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace sound::platform
