#pragma once

// The shell opener on Linux. Web pages go to the user's default browser through `xdg-open`. The
// sound pages open the desktop's own sound settings (GNOME's control center, KDE's system
// settings) when the session is that desktop and the program is installed, else the PulseAudio
// volume control on the matching tab; when none of these is on the PATH the request answers
// false. Programs are looked up on the PATH at each request and started detached, with an
// argument vector (never through a shell).

#include "host/platform/shell_opener.h"

namespace sound::platform {

class DesktopShellOpener : public ShellOpener {
  public:
    bool openWebPage(WindowHandle owner, std::string_view url) override;
    bool openSoundPage(WindowHandle owner, SoundPage page) override;
};

}  // namespace sound::platform
