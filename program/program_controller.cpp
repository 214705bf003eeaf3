/*
 * makeProgramController gathers one SoundController's platform services from the platform
 * factories: the desktop services (session protection on a worker, shell opener, file picker, hide
 * request), the audio system, and the radar's loopback, foreground query and overlay. The caller
 * owns the controller, and with it every service made here.
 */
#include "program/program_controller.h"

#include <utility>

#include "host/platform/audio_system.h"
#include "host/platform/file_picker.h"
#include "host/platform/overlay_surface.h"
#include "host/platform/process_loopback.h"
#include "host/platform/session_protection.h"
#include "host/platform/shell_opener.h"
#include "host/shell/desktop_services.h"

namespace sound {

std::unique_ptr<SoundController> makeProgramController(BinaryMessenger& hostEnd,
                                                       platform::WindowHandle window,
                                                       std::function<void()> requestHide,
                                                       PostTask post) {
    DesktopServices desktop;
    // `post` moves into the SessionWorker, which uses it to send its answers from any thread back
    // to a later turn of the UI loop.
    desktop.sessionWorker =
        std::make_unique<SessionWorker>(platform::createSessionProtection(), std::move(post));
    desktop.shellOpener = platform::createShellOpener();
    desktop.filePicker = platform::createFilePicker();
    // Moved in, so the main window is only asked to hide through the controller's desktop
    // services.
    desktop.requestHide = std::move(requestHide);
    return std::make_unique<SoundController>(
        hostEnd, platform::createAudioSystem(),
        GameRadarPlatform{platform::createProcessLoopback(), platform::createForegroundQuery(),
                          platform::createOverlaySurface()},
        window, std::move(desktop));
}

}  // namespace sound
