// quorvane_sound on Linux: the program (program/program.h) on its Qt seam. One copy per user
// session; a hidden main window that is shown once its content has been painted, with the app's
// root widget on one end of the event-loop messenger and the SoundController on the other; the
// tray icon from the first close on; exit 0 after "خروج کامل" (or a close where there is no
// tray), 1 when the window cannot be made.

#include <time.h>

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/theme.h"
#include "channel/event_loop_messenger.h"
#include "host/platform/main_window.h"
#include "program/program.h"
#include "program/program_app.h"
#include "program/program_controller.h"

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
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdString());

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
    const sound::PostTask post = [&turns](std::function<void()> task) {
        QMetaObject::invokeMethod(&turns, std::move(task), Qt::QueuedConnection);
    };
    const auto window = sound::platform::createMainWindow();
    sound::Program program(sound::ProgramSeam{
        .post = post,
        .exit = [](int code) { QCoreApplication::exit(code); },
        .window = *window,
        .makeView = sound::makeQtProgramView,
        .makeController = sound::makeProgramController,
        .arguments = std::move(arguments),
        .systemAnimations = std::nullopt,  // the app reads the desktop's own preference
        .callLogPath = qgetenv("QV_APP_CALL_LOG").toStdString(),
    });
    if (claim == SingleInstance::Claim::kFirst)
        instance->listen([&program] { program.restoreRequested(); });
    if (!program.open()) return 1;

    std::unique_ptr<StartupTrace> trace;
    if (!qgetenv("QV_STARTUP_TRACE").isEmpty()) {
        if (QWidget* top = QWidget::find(static_cast<WId>(window->handle())))
            trace = std::make_unique<StartupTrace>(top);
    }
    return QApplication::exec();
}
