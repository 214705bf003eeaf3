#pragma once

// What the Windows program puts into its main window: the UI engine's view of the app on the
// app's end of the messenger, and the SoundController on the host's end.
//
// Thread: the UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/event_loop_messenger.h"
#include "host/shell/host_window.h"
#include "program/windows/ui_engine.h"

namespace sound {

class SoundController;

class Win32ProgramContent final : public WindowContent {
  public:
    // `appEnd` is the app's end of `messenger` as the app sees it (possibly behind a test hook);
    // `requestHide` asks the main window to hide ("hideWindow"); `post` is the UI loop's post
    // function, callable from any thread (the session worker answers through it).
    Win32ProgramContent(EventLoopMessenger& messenger, BinaryMessenger& appEnd, UiEngine& engine,
                        std::vector<std::string> arguments, std::function<void()> requestHide,
                        PostTask post);
    ~Win32ProgramContent() override;

    // The view (a Win32View*) as a child of `window`, filling `clientArea`.
    platform::NativeContent create(platform::WindowHandle window,
                                   const ScreenRect& clientArea) override;
    void sendWindowVisible(bool visible) override;
    void disposeApp() override;
    void destroyController() override;
    void destroyView() override;

  private:
    EventLoopMessenger& messenger_;
    BinaryMessenger& appEnd_;
    UiEngine& engine_;
    std::vector<std::string> arguments_;
    std::function<void()> requestHide_;
    PostTask post_;
    std::unique_ptr<UiView> view_;
    std::unique_ptr<SoundController> controller_;
};

}  // namespace sound
