#pragma once

#include <functional>
#include <memory>

#include "host/platform/file_picker.h"
#include "host/platform/shell_opener.h"
#include "host/shell/session_worker.h"

namespace sound {

// The desktop's services behind the shell methods of the control channel, handed to
// SoundController by the program. Any of them may be missing (the command-line tool has none):
// the session methods then fail with their failure message, the openers answer false, "pickFile"
// fails to open its dialog and "hideWindow" does nothing.
struct DesktopServices {
    // The platform's session protection behind its worker thread, answering on the UI thread.
    std::unique_ptr<SessionWorker> sessionWorker;
    std::unique_ptr<platform::ShellOpener> shellOpener;
    std::unique_ptr<platform::FilePicker> filePicker;
    // Posts the main window's close request (the window then hides to the tray as if the user had
    // closed it); must return at once, without running the close.
    std::function<void()> requestHide;
};

}  // namespace sound
