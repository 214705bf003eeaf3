// quorvane_sound on Windows: the program (program/program.h) on its Win32 seam. One copy per user
// session (a second start brings the first copy's
// window back and ends with 0); a hidden main window that is shown once the UI engine has rendered
// its first frame, with the app's view on one end of the event-loop messenger and the
// SoundController on the other; the tray icon from the first close on; exit 0 after "خروج کامل",
// 1 when the window cannot be made.

// clang-format off
#include <windows.h>
// clang-format on
#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>

#include "host/platform/windows/wide_text.h"
#include "host/platform/windows/win32_event_loop.h"
#include "host/platform/windows/win32_main_window.h"
#include "host/platform/windows/win32_single_instance.h"
#include "host/shell/host_window.h"
#include "program/program.h"
#include "program/program_controller.h"
#include "program/windows/command_line.h"
#include "program/windows/show_animations.h"
#include "program/windows/ui_engine.h"

namespace {

using sound::platform::SingleInstance;

// The UI thread in a single-threaded COM apartment, for as long as the object lives.
class ComApartment {
  public:
    ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (joined_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool joined_;
};

// Started from a console, the program writes to it; a GUI program has none of its own. Streams
// the parent redirected already work and stay as they are.
void attachParentConsole() {
    const bool outputGiven = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
    const bool errorGiven = GetStdHandle(STD_ERROR_HANDLE) != nullptr;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole()) return;
    }
    FILE* stream = nullptr;
    if (!outputGiven) _wfreopen_s(&stream, L"CONOUT$", L"w", stdout);
    if (!errorGiven) _wfreopen_s(&stream, L"CONOUT$", L"w", stderr);
}

// The value of an environment variable as UTF-8; empty when it is not set.
std::string environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return sound::platform::fromWide(value);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    sound::platform::Win32SingleInstance instance(sound::kMainWindowTitle);
    if (instance.claim() == SingleInstance::Claim::kAnotherRuns) {
        instance.signalFirstCopy();  // a copy still starting cannot be reached: leave all the same
        return 0;
    }
    attachParentConsole();
    const ComApartment com;

    const std::unique_ptr<sound::UiEngine> engine = sound::createUiEngine();
    sound::platform::Win32EventLoop loop;
    if (!loop.valid()) return 1;
    sound::platform::Win32MainWindow window(
        [&engine](HMONITOR monitor) { return engine->monitorDpi(monitor); });
    // The restore request of a second copy reaches the window as its message.
    sound::Program program(sound::ProgramSeam{
        // Any thread may post; the session worker answers through it while the controller lives.
        .post = [&loop](std::function<void()> task) { loop.post(std::move(task)); },
        .exit = [&loop](int code) { loop.exit(code); },
        .window = window,
        .makeView =
            [&engine](sound::platform::WindowHandle parent, const sound::ScreenRect& clientArea,
                      sound::BinaryMessenger& appEnd, const sound::AppStart& start) {
                const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(parent));
                return std::unique_ptr<sound::ProgramView>(engine->createView(
                    handle, clientArea.width(), clientArea.height(), appEnd, start));
            },
        .makeController = sound::makeProgramController,
        .arguments = sound::programArguments(GetCommandLineW()),
        .systemAnimations = sound::windowsShowsAnimations(),
        .callLogPath = environment(L"QV_APP_CALL_LOG"),
    });
    if (!program.open()) return 1;
    return engine->run(loop);
}
