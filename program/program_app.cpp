#include "program/program_app.h"

#include <QPointer>
#include <QStringList>
#include <utility>

#include "app/screens/account_gate/account_gate.h"
#include "app/screens/account_gate/sign_in_card.h"
#include "app/screens/studio/studio_page.h"
#include "app/steam_sign_in/steam_auth.h"
#include "app/ui/motion.h"

namespace sound {
namespace {

// The app's root widget as the main window's content. The window takes it in as a child, and
// may delete it with itself: the view only deletes what is still there.
class QtProgramView final : public ProgramView {
  public:
    explicit QtProgramView(quorvane::SoundApp* app) : app_(app) {}
    ~QtProgramView() override { delete app_.data(); }

    platform::NativeContent content() override { return app_.data(); }
    void dispose() override {
        if (app_) app_->dispose();
    }

  private:
    QPointer<quorvane::SoundApp> app_;
};

}  // namespace

quorvane::MotionPreferences programMotion(const AppStart& start) {
    quorvane::MotionPreferences motion = quorvane::desktopMotionPreferences();
    motion.systemAnimations = start.systemAnimations;
    return motion;
}

quorvane::StudioPageOptions programPageOptions(const AppStart& start,
                                               const quorvane::MotionPreferences& motion) {
    quorvane::StudioPageOptions options;
    options.updater.endProgram = start.endProgram;
    options.animationDuration = quorvane::animationDuration(motion);
    return options;
}

quorvane::SoundApp* makeProgramApp(BinaryMessenger& appEnd, const AppStart& start,
                                   QWidget* parent) {
    // Read once, for the card and every page of this run.
    const quorvane::MotionPreferences motion = programMotion(start);
    QStringList arguments;
    for (const std::string& argument : start.arguments)
        arguments.append(QString::fromStdString(argument));
    auto* app = new quorvane::SoundApp(
        appEnd, std::move(arguments),
        [options = programPageOptions(start, motion)](BinaryMessenger& messenger) {
            return new quorvane::StudioPage(messenger, options);
        },
        parent, nullptr, motion);
    // The sign-in card's Steam button opens the Steam sign-in over the program's window.
    app->gate().card().setSteamSignIn([view = QPointer<quorvane::SoundApp>(app)] {
        return quorvane::showSteamAuth(view.data());
    });
    return app;
}

std::unique_ptr<ProgramView> makeQtProgramView(platform::WindowHandle, const ScreenRect&,
                                               BinaryMessenger& appEnd, const AppStart& start) {
    return std::make_unique<QtProgramView>(makeProgramApp(appEnd, start));
}

}  // namespace sound
