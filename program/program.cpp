#include "program/program.h"

#include <utility>

#include "host/controller/sound_controller.h"
#include "program/app_call_log.h"

namespace sound {

// The main window's content: the app's view on the app's end of the messenger (behind the call
// log when there is one) and the SoundController on the host's end.
class Program::Content final : public WindowContent {
  public:
    Content(Program& program, BinaryMessenger& appEnd) : program_(program), appEnd_(appEnd) {}
    ~Content() override {
        controller_.reset();
        view_.reset();
    }

    platform::NativeContent create(platform::WindowHandle window,
                                   const ScreenRect& clientArea) override {
        // The view first: its first calls go out on a later turn, when the controller is there.
        view_ = program_.seam_.makeView(window, clientArea, appEnd_, program_.start_);
        if (!view_) return platform::NativeContent{};
        Program& program = program_;
        controller_ = program.seam_.makeController(
            program.messenger_.hostEnd(), window,
            [&program] {
                if (program.host_) program.host_->requestHide();
            },
            program.seam_.post);
        return view_->content();
    }
    void sendWindowVisible(bool visible) override {
        if (controller_) controller_->sendWindowVisible(visible);
    }
    void disposeApp() override {
        if (view_) view_->dispose();
    }
    void destroyController() override { controller_.reset(); }
    void destroyView() override { view_.reset(); }

  private:
    Program& program_;
    BinaryMessenger& appEnd_;
    std::unique_ptr<ProgramView> view_;
    std::unique_ptr<SoundController> controller_;
};

Program::Program(ProgramSeam seam)
    : seam_(std::move(seam)),
      start_{seam_.arguments,
             [&window = seam_.window, endProcess = seam_.endProcess](int code) {
                 window.removeTrayIcon();
                 endProcess(code);
             },
             seam_.systemAnimations},
      messenger_(seam_.post) {
    if (!seam_.callLogPath.empty())
        callLog_ = std::make_unique<AppCallLog>(messenger_.appEnd(), seam_.callLogPath);
    content_ = std::make_unique<Content>(*this, callLog_ ? *callLog_ : messenger_.appEnd());
    host_ = std::make_unique<HostWindow>(
        seam_.window, *content_,
        ShellLoop{seam_.post,
                  [this](std::function<void()> task) { messenger_.whenIdle(std::move(task)); },
                  seam_.exit});
}

Program::~Program() {
    // The shell tears its window down first; the content's view and controller go after it.
    host_.reset();
    content_.reset();
}

bool Program::open() {
    return host_->open();
}

void Program::restoreRequested() {
    host_->handle(platform::ShellEvent::kRestoreRequested);
}

}  // namespace sound
