#pragma once

// What quorvane_sound is made of, written once for both platforms: the event-loop messenger
// between the two halves (behind the call-log test hook when asked), the app's view and the
// SoundController in the main window, the shell's behaviour over them, and how the program ends
// at once after the updater has started an installer (the tray icon goes first). Each platform's
// main gives only its seam: the event loop, the main window and the maker of the app's view.
//
// Thread: the UI thread.

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/event_loop_messenger.h"
#include "channel/messenger.h"
#include "host/platform/main_window.h"
#include "host/shell/host_window.h"

namespace sound {

class AppCallLog;
class SoundController;

// What the app half is started with, on either platform.
struct AppStart {
    std::vector<std::string> arguments;  // the program's arguments after its path, UTF-8
    // Ends the program at once with `code` after the updater started an installer: the tray icon
    // is removed first, then the process ends without running its destructors.
    std::function<void(int code)> endProgram;
    // The system's own "show animations" switch where it has one (Windows'
    // SPI_GETCLIENTAREAANIMATION); none where the app reads the desktop's preference itself.
    std::optional<bool> systemAnimations;
};

// The app's view in the main window, as the platform makes it.
class ProgramView {
  public:
    virtual ~ProgramView() = default;
    // What the main window hosts (the Qt widget on Linux, the engine's Win32View on Windows).
    virtual platform::NativeContent content() = 0;
    // The app disposes its page, which saves the last edit, and sends nothing more.
    virtual void dispose() = 0;
};

// Makes the app's view for `window` (client area `clientArea`, screen pixels) on `appEnd`; none
// when it cannot be made.
using ViewMaker = std::function<std::unique_ptr<ProgramView>(
    platform::WindowHandle window, const ScreenRect& clientArea, BinaryMessenger& appEnd,
    const AppStart& start)>;

// Makes the SoundController on the host's end (makeProgramController in the programs; tests give
// one over the fake platform).
using ControllerMaker = std::function<std::unique_ptr<SoundController>(
    BinaryMessenger& hostEnd, platform::WindowHandle window, std::function<void()> requestHide,
    PostTask post)>;

// The platform's part.
struct ProgramSeam {
    PostTask post;                       // a later turn of the UI loop; callable from any thread
    std::function<void(int code)> exit;  // ends the UI loop; the program exits with `code`
    platform::MainWindow& window;        // outlives the Program
    ViewMaker makeView;
    ControllerMaker makeController;
    std::vector<std::string> arguments;    // after the program's path, UTF-8
    std::optional<bool> systemAnimations;  // see AppStart
    std::string callLogPath;               // QV_APP_CALL_LOG; empty: no log
    // Ends the process at once (after the tray icon went); tests replace it.
    std::function<void(int code)> endProcess = [](int code) { std::_Exit(code); };
};

class Program {
  public:
    explicit Program(ProgramSeam seam);
    ~Program();

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Makes and shows the main window with its content; false when the window cannot be made.
    bool open();
    // A second copy asked for the window.
    void restoreRequested();
    // What the app is started with (endProgram included).
    const AppStart& appStart() const { return start_; }

  private:
    class Content;

    ProgramSeam seam_;
    AppStart start_;
    EventLoopMessenger messenger_;
    std::unique_ptr<AppCallLog> callLog_;
    std::unique_ptr<Content> content_;
    std::unique_ptr<HostWindow> host_;
};

}  // namespace sound
