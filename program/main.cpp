// quorvane_sound on Linux: one copy per user session; a hidden main window that is shown once
// its content has been painted, with the app's root widget on one end of the event-loop messenger
// and the SoundController on the other; the tray icon from the first close on; exit 0 after
// "خروج کامل" (or a close where there is no tray), 1 when the window cannot be made.

#include <time.h>

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/ui/theme.h"
#include "channel/event_loop_messenger.h"
#include "host/platform/main_window.h"
#include "host/shell/host_window.h"
#include "program/app_call_log.h"
#include "program/program_content.h"

namespace {

using sound::platform::ShellEvent;
using sound::platform::SingleInstance;

// With QV_STARTUP_TRACE set, prints to standard error when the shown window has been painted for
// the first time, as "first frame <nanoseconds since the epoch>", for the start-up benchmark. The
// window's content covers it, so the first paint of any widget inside it counts.
class StartupTrace : public QObject {
  public:
    explicit StartupTrace(QWidget* window) : window_(window) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window_ || !window_->isVisible()) return false;
        qApp->removeEventFilter(this);
        // Runs after this paint has been flushed to the screen.
        QMetaObject::invokeMethod(
            this,
            [] {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::fprintf(stderr, "first frame %lld%09ld\n", static_cast<long long>(now.tv_sec),
                             now.tv_nsec);
            },
            Qt::QueuedConnection);
        return false;
    }

  private:
    QWidget* window_;
};

}  // namespace

int main(int argc, char** argv) {
    // The arguments after the program's path go to the app unchanged and in order, including any
    // that Qt reads and takes out for itself.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane_sound"));
    // The shell decides when the program ends, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    quorvane::installApplicationTheme(application);

    const auto instance = sound::platform::createSingleInstance();
    const SingleInstance::Claim claim = instance->claim();
    if (claim == SingleInstance::Claim::kAnotherRuns) {
        instance->signalFirstCopy();  // a copy still starting cannot be reached: leave all the same
        return 0;
    }

    QObject turns;  // posted turns die with it
    // Any thread may post (a queued call is Qt's thread-safe hand-over to the UI thread); the
    // session worker answers through it while the controller lives.
    const sound::PostTask post = [&turns](std::function<void()> task) {
        QMetaObject::invokeMethod(&turns, std::move(task), Qt::QueuedConnection);
    };
    sound::EventLoopMessenger messenger(post);
    std::unique_ptr<sound::AppCallLog> callLog;
    if (const QByteArray path = qgetenv("QV_APP_CALL_LOG"); !path.isEmpty())
        callLog = std::make_unique<sound::AppCallLog>(messenger.appEnd(), path.toStdString());

    sound::HostWindow* host = nullptr;
    sound::ProgramContent content(
        messenger, callLog ? *callLog : messenger.appEnd(), arguments,
        [&host] {
            if (host != nullptr) host->requestHide();
        },
        post);
    const auto window = sound::platform::createMainWindow();
    // After the updater started an installer: the tray icon goes first, then the process ends at
    // once (no static destructors racing the worker threads).
    content.setEndProgram([&window](int code) {
        window->removeTrayIcon();
        std::_Exit(code);
    });
    sound::HostWindow hostWindow(
        *window, content,
        sound::ShellLoop{
            post, [&messenger](std::function<void()> task) { messenger.whenIdle(std::move(task)); },
            [](int code) { QCoreApplication::exit(code); }});
    host = &hostWindow;
    if (claim == SingleInstance::Claim::kFirst)
        instance->listen([&hostWindow] { hostWindow.handle(ShellEvent::kRestoreRequested); });
    if (!hostWindow.open()) return 1;

    std::unique_ptr<StartupTrace> trace;
    if (!qgetenv("QV_STARTUP_TRACE").isEmpty()) {
        if (QWidget* top = QWidget::find(static_cast<WId>(window->handle())))
            trace = std::make_unique<StartupTrace>(top);
    }
    return QApplication::exec();
}
