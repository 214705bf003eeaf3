#pragma once

// What the desktop program puts into its main window: the app's root widget on the app's end of
// the messenger, and the SoundController with the platform's audio system, the radar's services
// and the window's handle on the host's end.

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/main/sound_app.h"
#include "channel/event_loop_messenger.h"
#include "host/shell/host_window.h"

namespace sound {

class SoundController;

class ProgramContent final : public WindowContent {
  public:
    // `appEnd` is the app's end of `messenger` as the app sees it (possibly behind a test hook);
    // `requestHide` asks the main window to hide ("hideWindow"); `post` is the UI loop's post
    // function, callable from any thread (the session worker answers through it).
    ProgramContent(EventLoopMessenger& messenger, BinaryMessenger& appEnd, QStringList arguments,
                   std::function<void()> requestHide, PostTask post);
    ~ProgramContent() override;

    // How the program ends at once after the updater started an installer (the tray icon goes
    // first); set before create().
    void setEndProgram(std::function<void(int code)> endProgram) {
        endProgram_ = std::move(endProgram);
    }

    platform::NativeContent create(platform::WindowHandle window,
                                   const ScreenRect& clientArea) override;
    void sendWindowVisible(bool visible) override;
    void disposeApp() override;
    void destroyController() override;
    void destroyView() override;

  private:
    EventLoopMessenger& messenger_;
    BinaryMessenger& appEnd_;
    QStringList arguments_;
    std::function<void()> requestHide_;
    PostTask post_;
    std::function<void(int code)> endProgram_;
    // Owned here; parented to the window while attached (QPointer: the window may take it along).
    QPointer<quorvane::SoundApp> view_;
    std::unique_ptr<SoundController> controller_;
};

}  // namespace sound
