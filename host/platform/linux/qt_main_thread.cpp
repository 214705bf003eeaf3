// The main thread on Linux: nothing to join; window events are Qt's.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "host/platform/main_thread.h"

namespace sound::platform {

MainThreadScope::MainThreadScope() = default;

MainThreadScope::~MainThreadScope() = default;

void processWindowEventsUntil(std::chrono::steady_clock::time_point deadline) {
    // Without a Qt application the thread has no windows (the overlay makes the application).
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_until(deadline);
        return;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace sound::platform
