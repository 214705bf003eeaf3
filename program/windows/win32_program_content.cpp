/*
 * Holds what the Windows program places in its main window: the engine's view of the app on
 * appEnd_, and the SoundController on the messenger's host end. create() makes the view first and
 * the controller only if the view exists. The destructor resets the controller before the view,
 * the reverse of that order.
 */
#include "program/windows/win32_program_content.h"

#include <cstdint>
#include <utility>

#include "host/controller/sound_controller.h"
#include "program/program_controller.h"

namespace sound {

Win32ProgramContent::Win32ProgramContent(EventLoopMessenger& messenger, BinaryMessenger& appEnd,
                                         UiEngine& engine, std::vector<std::string> arguments,
                                         std::function<void()> requestHide, PostTask post)
    : messenger_(messenger),
      appEnd_(appEnd),
      engine_(engine),
      arguments_(std::move(arguments)),
      requestHide_(std::move(requestHide)),
      post_(std::move(post)) {}

Win32ProgramContent::~Win32ProgramContent() {
    controller_.reset();
    view_.reset();
}

platform::NativeContent Win32ProgramContent::create(platform::WindowHandle window,
                                                    const ScreenRect& clientArea) {
    // The platform window handle is an integer; it is widened through uintptr_t to become the
    // parent HWND.
    const auto parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    // The view first: its first calls go out on a later turn, when the controller is there.
    view_ =
        engine_.createView(parent, clientArea.width(), clientArea.height(), appEnd_, arguments_);
    // With no view there is no controller either, so sendWindowVisible() does nothing.
    if (!view_) return nullptr;
    controller_ = makeProgramController(messenger_.hostEnd(), window, requestHide_, post_);
    return static_cast<platform::Win32View*>(view_.get());
}

void Win32ProgramContent::sendWindowVisible(bool visible) {
    if (controller_) controller_->sendWindowVisible(visible);
}

void Win32ProgramContent::disposeApp() {
    if (view_) view_->dispose();
}

void Win32ProgramContent::destroyController() {
    controller_.reset();
}

void Win32ProgramContent::destroyView() {
    view_.reset();
}

}  // namespace sound
