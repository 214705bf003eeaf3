#pragma once

#include <functional>

namespace sound {

// What the host's desktop methods reach besides audio and radar. Each member may be missing (the
// command-line tool has no window); its method then answers as its own rules say.
struct DesktopServices {
    // Asks the main window to close as its close button would, on a later turn of the event loop
    // ("hideWindow").
    std::function<void()> requestHide;
};

}  // namespace sound
