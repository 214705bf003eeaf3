#pragma once

// The desktop program's SoundController: the platform's audio system, the radar's services and
// the desktop services, on the host's end of the messenger, for the program's main window.

#include <functional>
#include <memory>

#include "channel/event_loop_messenger.h"
#include "channel/messenger.h"
#include "host/controller/sound_controller.h"
#include "host/platform/foreground.h"

namespace sound {

// `requestHide` asks the main window to hide ("hideWindow"); `post` runs a task on a later turn of
// the UI thread and may be called from any thread (the session worker answers through it).
std::unique_ptr<SoundController> makeProgramController(BinaryMessenger& hostEnd,
                                                       platform::WindowHandle window,
                                                       std::function<void()> requestHide,
                                                       PostTask post);

}  // namespace sound
