#include "host/platform/windows/win32_single_instance.h"

#include <string>

#include "host/platform/windows/wide_text.h"
#include "host/platform/windows/win32_main_window.h"

namespace sound::platform {

Win32SingleInstance::Win32SingleInstance(std::string_view windowTitle)
    : windowTitle_(toWide(windowTitle)) {}

Win32SingleInstance::~Win32SingleInstance() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

SingleInstance::Claim Win32SingleInstance::claim() {
    if (mutex_ != nullptr) return Claim::kFirst;
    // "Local\": one copy per session, whoever else is signed in to the machine.
    const std::wstring name = L"Local\\" + toWide(kSingleInstanceName);
    mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex_ == nullptr) return Claim::kUnguarded;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
        return Claim::kAnotherRuns;
    }
    return Claim::kFirst;
}

void Win32SingleInstance::listen(std::function<void()>) {}

bool Win32SingleInstance::signalFirstCopy() {
    // The class as well as the title: a folder window named like the program is not ours.
    const HWND first = FindWindowW(kMainWindowClass, windowTitle_.c_str());
    return first != nullptr && PostMessageW(first, kRestoreRequestMessage, 0, 0) != FALSE;
}

}  // namespace sound::platform
