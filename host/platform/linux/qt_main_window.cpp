// The main window on Linux: a Qt top-level widget that hosts the app's root widget, a
// QSystemTrayIcon (XEmbed trays and StatusNotifier hosts alike) with its two-command menu, and a
// watch on the X11 tray so that the shell hears when the tray host goes or comes back. Events are
// reported on a later turn of the event loop, never inside Qt's own signal or event handling, so
// the shell may destroy the window in answer to one.

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <utility>

#include "host/platform/linux/x11_frame_extents.h"
#include "host/platform/linux/x11_tray_watch.h"
#include "host/platform/main_window.h"

namespace sound::platform {
namespace {

using linux_shell::X11TrayWatch;

// How long a tray host that went away may take to come back (a restarting panel) before the
// shell is told that the tray is gone.
constexpr int kTrayComebackMs = 3000;

// The accent green of the program's theme.
const QColor kAccent(0x36, 0xe7, 0x7a);
const QColor kPageBackground(0x08, 0x0e, 0x0b);

// The program's window icon, or a drawn stand-in (three level bars on the accent colour) when the
// program has set none.
QIcon trayIconImage() {
    const QIcon windowIcon = QGuiApplication::windowIcon();
    if (!windowIcon.isNull()) return windowIcon;
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 16, 16);
    painter.setBrush(kPageBackground);
    const int heights[] = {22, 38, 28};
    for (int i = 0; i < 3; ++i)
        painter.drawRoundedRect(QRectF(14 + i * 14, 50 - heights[i], 8, heights[i]), 3, 3);
    return QIcon(pixmap);
}

QScreen* screenAt(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The top-level window (a main window, so that screen readers see an application frame): a close
// asks the shell instead of closing.
class ShellWidget : public QMainWindow {
  public:
    std::function<void()> closeRequested;

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (closeRequested) closeRequested();
    }
};

class QtMainWindow final : public MainWindow {
  public:
    QtMainWindow()
        : trayWatch_([this](bool present) { trayHostChanged(present); }),
          trayPresent_(trayWatch_.present()) {
        trayComeback_.setSingleShot(true);
        trayComeback_.setInterval(kTrayComebackMs);
        QObject::connect(&trayComeback_, &QTimer::timeout, &context_,
                         [this] { report(ShellEvent::kTrayHostRestarted); });
    }

    ~QtMainWindow() override {
        removeTrayIcon();
        widget_.reset();
    }

    void setEventSink(ShellEventSink sink) override { sink_ = std::move(sink); }

    DisplayArea displayNear(std::int32_t x, std::int32_t y) override {
        QScreen* screen = screenAt(QPoint(x, y));
        if (screen == nullptr) return DisplayArea{};
        const double ratio = screen->devicePixelRatio();
        const QRect area = screen->availableGeometry();
        auto device = [ratio](int logical) {
            return static_cast<std::int32_t>(std::lround(logical * ratio));
        };
        return DisplayArea{
            static_cast<std::uint32_t>(std::lround(96.0 * ratio)),
            ScreenRect{device(area.left()), device(area.top()), device(area.left() + area.width()),
                       device(area.top() + area.height())}};
    }

    bool create(std::string_view title, const ScreenRect& bounds) override {
        destroy();
        const double ratio = screenAt(QPoint(bounds.left, bounds.top))->devicePixelRatio();
        auto logical = [ratio](std::int32_t device) {
            return static_cast<int>(std::lround(device / ratio));
        };
        widget_ = std::make_unique<ShellWidget>();
        widget_->closeRequested = [this] { report(ShellEvent::kCloseRequested); };
        widget_->setWindowTitle(
            QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
        widget_->setAttribute(Qt::WA_QuitOnClose, false);
        // The origin places the window manager's frame; the size is the client area's.
        widget_->move(logical(bounds.left), logical(bounds.top));
        widget_->resize(logical(bounds.width()), logical(bounds.height()));
        if (widget_->winId() == 0) {
            widget_.reset();
            return false;
        }
        return true;
    }

    WindowHandle handle() const override {
        return widget_ ? static_cast<WindowHandle>(widget_->winId()) : kNoWindow;
    }

    ScreenRect clientArea() const override {
        if (!widget_) return ScreenRect{};
        const double ratio = widget_->devicePixelRatioF();
        return ScreenRect{0, 0, static_cast<std::int32_t>(std::lround(widget_->width() * ratio)),
                          static_cast<std::int32_t>(std::lround(widget_->height() * ratio))};
    }

    void attachContent(NativeContent content) override {
        if (!widget_ || content == nullptr) return;
        auto* view = static_cast<QWidget*>(content);
        widget_->setCentralWidget(view);
        view->setFocus();
    }

    void requestFirstFrame() override {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (!widget_) return;
                // Renders the whole content once off screen while the window is still hidden:
                // every widget is laid out, polished and painted (fonts and images loaded), so
                // the window's first frame on screen is the content's, not an empty window.
                widget_->layout()->activate();
                if (QWidget* view = widget_->centralWidget(); view && view->layout())
                    view->layout()->activate();
                const QPixmap frame = widget_->grab();
                if (!frame.isNull()) report(ShellEvent::kFirstFramePainted);
            },
            Qt::QueuedConnection);
    }

    void showNormal() override {
        if (!widget_) return;
        if (!framed_) {
            framed_ = true;
            keepFrameInside();
        }
        widget_->showNormal();
    }

    void restore() override {
        if (!widget_) return;
        if (widget_->isMinimized()) widget_->showNormal();
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
    }

    void hide() override {
        if (widget_) widget_->hide();
    }

    void minimise() override {
        if (widget_) widget_->showMinimized();
    }

    bool visible() const override { return widget_ && widget_->isVisible(); }

    void destroy() override {
        if (!widget_) return;
        widget_.reset();
        report(ShellEvent::kDestroyed);
    }

    void applyTitleBarTheme() override {}  // the window manager draws the title bar

    bool addTrayIcon(const TrayTexts& texts) override {
        // An XEmbed tray host, or a StatusNotifier host that Qt talks to over D-Bus.
        if (!trayPresent_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
            // Otherwise Qt would dock the icon by itself in the next tray host that starts.
            if (tray_) tray_->hide();
            return false;
        }
        if (!tray_) makeTrayIcon(texts);
        tray_->setToolTip(QString::fromStdString(texts.toolTip));
        // Hidden first, so that an icon lost with an old tray host docks in the new one.
        tray_->hide();
        tray_->show();
        return tray_->isVisible();
    }

    void removeTrayIcon() override {
        if (tray_) tray_->hide();
    }

  private:
    // Before the first show: moves and shrinks the window as far as needed for the window
    // manager's frame, which it announces in advance, to lie inside the available area.
    void keepFrameInside() {
        const auto extents =
            linux_shell::requestFrameExtents(static_cast<unsigned long>(widget_->winId()));
        if (!extents) return;
        const double ratio = widget_->devicePixelRatioF();
        auto logical = [ratio](int device) {
            return static_cast<int>(std::lround(device / ratio));
        };
        const int left = logical(extents->left);
        const int top = logical(extents->top);
        const int extraWidth = left + logical(extents->right);
        const int extraHeight = top + logical(extents->bottom);
        const QPoint origin = widget_->pos();  // the frame's, as placed
        const QSize client = widget_->size();
        const QRect area = screenAt(origin)->availableGeometry();
        const ScreenRect fitted =
            fitInside(ScreenRect{origin.x(), origin.y(), origin.x() + client.width() + extraWidth,
                                 origin.y() + client.height() + extraHeight},
                      ScreenRect{area.left(), area.top(), area.left() + area.width(),
                                 area.top() + area.height()});
        // The client area's place inside the frame, now that the frame is known.
        widget_->setGeometry(fitted.left + left, fitted.top + top, fitted.width() - extraWidth,
                             fitted.height() - extraHeight);
    }

    void makeTrayIcon(const TrayTexts& texts) {
        menu_ = std::make_unique<QMenu>();
        QObject::connect(menu_->addAction(QString::fromStdString(texts.openCommand)),
                         &QAction::triggered, &context_, [this] { report(ShellEvent::kTrayOpen); });
        menu_->addSeparator();
        QObject::connect(menu_->addAction(QString::fromStdString(texts.quitCommand)),
                         &QAction::triggered, &context_, [this] { report(ShellEvent::kTrayQuit); });
        tray_ = std::make_unique<QSystemTrayIcon>(trayIconImage());
        tray_->setContextMenu(menu_.get());
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, &context_,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger)
                                 report(ShellEvent::kTrayClicked);
                         });
    }

    // A host that went away is given a moment to come back; a new one is reported at once.
    void trayHostChanged(bool present) {
        trayPresent_ = present;
        if (present) {
            trayComeback_.stop();
            report(ShellEvent::kTrayHostRestarted);
        } else {
            trayComeback_.start();
        }
    }

    void report(ShellEvent event) {
        QMetaObject::invokeMethod(
            &context_,
            [this, event] {
                if (sink_) sink_(event);
            },
            Qt::QueuedConnection);
    }

    // Declared first so that it goes last: reports still queued for it are dropped with it.
    QObject context_;
    ShellEventSink sink_;
    std::unique_ptr<ShellWidget> widget_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    X11TrayWatch trayWatch_;
    bool trayPresent_;
    QTimer trayComeback_;
    bool framed_ = false;  // the frame has been fitted for the first show
};

}  // namespace

std::unique_ptr<MainWindow> createMainWindow() {
    return std::make_unique<QtMainWindow>();
}

}  // namespace sound::platform
