#pragma once

// Opening pages outside the program: the account web page in the user's browser and the
// system's sound settings. Windows: the shell's "open" verb. Linux: the default browser for web
// pages; the desktop's own sound settings panel, else the PulseAudio volume control, for the sound
// pages. Fake: records the requests.
//
// Thread: the UI thread; a call returns once the page's program was started, not when it is shown.

#include <memory>
#include <string_view>

#include "host/platform/foreground.h"

namespace sound::platform {

// The system sound pages the program offers to open.
enum class SoundPage {
    Settings,      // the sound settings: output and input devices
    SpeakerSetup,  // the speaker configuration (channels, profiles)
    AppVolume,     // per-application volume and device
};

class ShellOpener {
  public:
    virtual ~ShellOpener() = default;
    // Opens `url` in the user's default browser, with `owner` as the parent of any message the
    // system shows. True when the request was handed to a program that will open it.
    virtual bool openWebPage(WindowHandle owner, std::string_view url) = 0;
    // Opens one of the sound pages; false when nothing on this system opens it.
    virtual bool openSoundPage(WindowHandle owner, SoundPage page) = 0;
};

// The platform's shell opener (the only place that chooses a platform).
std::unique_ptr<ShellOpener> createShellOpener();

}  // namespace sound::platform
