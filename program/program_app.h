#pragma once

// The app half as quorvane_sound starts it, the same on Linux and on Windows with Qt: the sign-in
// gate with the Steam sign-in on its card, the studio page whose updater ends the program as the
// program says, and the animation time from the desktop's and the system's preference.
//
// Thread: the UI thread.

#include <QWidget>
#include <memory>

#include "app/main/sound_app.h"
#include "app/screens/studio/studio_page.h"
#include "app/ui/motion.h"
#include "channel/messenger.h"
#include "program/program.h"

namespace sound {

// What the desktop says about motion, read once for the run, with the system's own switch.
quorvane::MotionPreferences programMotion(const AppStart& start);

// The studio page's options after each sign-in: its updater ends the program as `start` says, its
// animation time follows `motion`.
quorvane::StudioPageOptions programPageOptions(const AppStart& start,
                                               const quorvane::MotionPreferences& motion);

// The app's root widget on `appEnd`, started with `start`.
quorvane::SoundApp* makeProgramApp(BinaryMessenger& appEnd, const AppStart& start,
                                   QWidget* parent = nullptr);

// The Linux program's view maker: the app's root widget, which the Qt main window takes in.
std::unique_ptr<ProgramView> makeQtProgramView(platform::WindowHandle window,
                                               const ScreenRect& clientArea,
                                               BinaryMessenger& appEnd, const AppStart& start);

}  // namespace sound
