// The UI engine with Qt for Windows, built instead of the stand-in when QV_WINDOWS_QT is on: the
// app's SoundApp is a native Qt window made the child of the Win32 main window. Qt runs the UI
// thread's message loop, which dispatches the shell's windows and posted turns as well.
//
// Thread: the UI thread only.

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/main/sound_app.h"
#include "app/ui/theme.h"
#include "program/program_app.h"
#include "program/windows/ui_engine.h"

namespace sound {
namespace {

class QtView final : public UiView {
  public:
    QtView(HWND parent, int width, int height, BinaryMessenger& appEnd, const AppStart& start)
        : app_(makeProgramApp(appEnd, start)),
          parent_(QWindow::fromWinId(reinterpret_cast<WId>(parent))) {
        app_->winId();  // makes the native window, a child of the foreign main window from here on
        app_->windowHandle()->setParent(parent_.get());
        const qreal ratio = app_->devicePixelRatioF();
        app_->setGeometry(0, 0, qRound(width / ratio), qRound(height / ratio));
        app_->show();
    }
    // The widget, and with it the native window, goes first; the foreign parent is only Qt's
    // record of the main window.
    ~QtView() override { delete app_.data(); }

    HWND window() const override { return app_ ? reinterpret_cast<HWND>(app_->winId()) : nullptr; }
    void requestNextFrame(std::function<void()> painted) override {
        waiting_.push_back(std::move(painted));
    }
    // Renders the whole widget tree once off screen (laid out, polished, fonts and images
    // loaded) on a later turn, which is a frame even while the main window is hidden.
    void redraw() override {
        QMetaObject::invokeMethod(
            &turns_,
            [this] {
                if (!app_) return;
                app_->grab();
                for (const auto& painted : std::exchange(waiting_, {}))
                    if (painted) painted();
            },
            Qt::QueuedConnection);
    }
    bool firstLook(HWND, UINT, WPARAM, LPARAM, LRESULT&) override { return false; }
    // The broadcast reaches top-level windows only: Qt's window is a child, so it is handed on.
    void reloadFonts() override {
        if (app_) SendMessageW(window(), WM_FONTCHANGE, 0, 0);
    }
    void dispose() override {
        if (app_) app_->dispose();
    }

  private:
    QPointer<quorvane::SoundApp> app_;
    std::unique_ptr<QWindow> parent_;
    QObject turns_;  // posted turns die with the view
    std::vector<std::function<void()>> waiting_;
};

class QtEngine final : public UiEngine {
  public:
    QtEngine() : application_(argc_, argv_) {
        QApplication::setQuitOnLastWindowClosed(false);  // the shell decides when it ends
        quorvane::installApplicationTheme(application_);
    }

    // Qt scales each monitor by its effective DPI, as the shell does.
    std::uint32_t monitorDpi(HMONITOR monitor) override {
        return platform::effectiveMonitorDpi(monitor);
    }

    std::unique_ptr<UiView> createView(HWND parent, int width, int height, BinaryMessenger& appEnd,
                                       const AppStart& start) override {
        auto view = std::make_unique<QtView>(parent, width, height, appEnd, start);
        if (view->window() == nullptr) return nullptr;
        return view;
    }

    // Qt's loop ends on the WM_QUIT that exit() posts, with 0, the one code the shell ends with.
    int run(platform::Win32EventLoop&) override { return QApplication::exec(); }

  private:
    int argc_ = 1;
    char name_[15] = "quorvane_sound";
    char* argv_[2] = {name_, nullptr};
    QApplication application_;
};

}  // namespace

std::unique_ptr<UiEngine> createUiEngine() {
    return std::make_unique<QtEngine>();
}

}  // namespace sound
