#include "host/program/program_content.h"

#include <utility>

#include "host/controller/sound_controller.h"
#include "host/platform/audio_system.h"
#include "host/platform/foreground.h"
#include "host/platform/overlay_surface.h"
#include "host/platform/process_loopback.h"

namespace sound {

ProgramContent::ProgramContent(EventLoopMessenger& messenger, BinaryMessenger& appEnd,
                               QStringList arguments, std::function<void()> requestHide)
    : messenger_(messenger),
      appEnd_(appEnd),
      arguments_(std::move(arguments)),
      requestHide_(std::move(requestHide)) {}

ProgramContent::~ProgramContent() {
    controller_.reset();
    delete view_.data();
}

platform::NativeContent ProgramContent::create(platform::WindowHandle window, const ScreenRect&) {
    // The view first: its first calls go out on a later turn, when the controller is there.
    view_ = new PlaceholderContent(appEnd_, arguments_);
    DesktopServices desktop;
    desktop.requestHide = requestHide_;
    controller_ = std::make_unique<SoundController>(
        messenger_.hostEnd(), platform::createAudioSystem(),
        GameRadarPlatform{platform::createProcessLoopback(), platform::createForegroundQuery(),
                          platform::createOverlaySurface()},
        window, std::move(desktop));
    return view_.data();
}

void ProgramContent::sendWindowVisible(bool visible) {
    if (controller_) controller_->sendWindowVisible(visible);
}

void ProgramContent::disposeApp() {
    if (view_) view_->dispose();
}

void ProgramContent::destroyController() {
    controller_.reset();
}

void ProgramContent::destroyView() {
    delete view_.data();
}

}  // namespace sound
