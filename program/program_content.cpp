/*
 * ProgramContent fills the main window from both ends of one event-loop messenger. create() makes
 * the SoundApp view on appEnd, points its sign-in card at the Steam sign-in, and then makes the
 * SoundController on the messenger's host end. The other WindowContent calls go to whichever of
 * the two still exists, so they do nothing before create() and nothing after that part is gone.
 */
#include "program/program_content.h"

#include <utility>

#include "app/screens/account_gate/account_gate.h"
#include "app/screens/account_gate/sign_in_card.h"
#include "app/screens/studio/studio_page.h"
#include "app/steam_sign_in/steam_auth.h"
#include "host/controller/sound_controller.h"
#include "program/program_controller.h"

namespace sound {

ProgramContent::ProgramContent(EventLoopMessenger& messenger, BinaryMessenger& appEnd,
                               QStringList arguments, std::function<void()> requestHide,
                               PostTask post)
    : messenger_(messenger),
      appEnd_(appEnd),
      arguments_(std::move(arguments)),
      requestHide_(std::move(requestHide)),
      post_(std::move(post)) {}

// The controller goes first. Deleting through the QPointer does nothing if the window already
// deleted the view along with itself.
ProgramContent::~ProgramContent() {
    controller_.reset();
    delete view_.data();
}

platform::NativeContent ProgramContent::create(platform::WindowHandle window, const ScreenRect&) {
    // The view first: its first calls go out on a later turn, when the controller is there.
    view_ = new quorvane::SoundApp(appEnd_, arguments_, [this](BinaryMessenger& messenger) {
        // The factory runs for each page and copies endProgram_ as it is at that moment, so
        // setEndProgram must come before the first page is made.
        quorvane::StudioPageOptions options;
        options.updater.endProgram = endProgram_;
        return new quorvane::StudioPage(messenger, std::move(options));
    });
    // The sign-in card's Steam button opens the Steam sign-in over the program's window.
    view_->gate().card().setSteamSignIn(
        [view = view_] { return quorvane::showSteamAuth(view.data()); });
    controller_ = makeProgramController(messenger_.hostEnd(), window, requestHide_, post_);
    return view_.data();
}

// Before create() or after destroyController(), the visibility change is dropped.
void ProgramContent::sendWindowVisible(bool visible) {
    if (controller_) controller_->sendWindowVisible(visible);
}

void ProgramContent::disposeApp() {
    if (view_) view_->dispose();
}

void ProgramContent::destroyController() {
    controller_.reset();
}

// QPointer becomes null when the view is deleted, so the destructor's later delete of the same
// view is a no-op.
void ProgramContent::destroyView() {
    delete view_.data();
}

}  // namespace sound
