// The main thread on Windows: COM in the single-threaded apartment, and a message pump.

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <algorithm>

#include "host/platform/main_thread.h"

namespace sound::platform {

MainThreadScope::MainThreadScope()
    : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}

MainThreadScope::~MainThreadScope() {
    // Only a join that succeeded (S_OK, or S_FALSE when already in this apartment) is undone.
    if (!failed(result_)) CoUninitialize();
}

void processWindowEventsUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // Wakes for any message that arrives, including one already seen but not yet removed.
        MsgWaitForMultipleObjectsEx(
            0, nullptr, static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1)),
            QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

}  // namespace sound::platform
