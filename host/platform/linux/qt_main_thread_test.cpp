/*
 * Checks that processWindowEventsUntil runs events that were already queued even when the deadline
 * has passed. It also checks that, given a later deadline, it keeps the loop running long enough
 * for a timer due in 20 ms to fire.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "host/platform/linux/qt_overlay_surface.h"
#include "host/platform/main_thread.h"

namespace sound::platform {
namespace {

using namespace std::chrono_literals;

TEST(ProcessWindowEvents, HandlesPendingAndArrivingEventsUntilTheDeadline) {
    ASSERT_TRUE(ensureQtApplication());
    bool pending = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { pending = true; }, Qt::QueuedConnection);
    processWindowEventsUntil(std::chrono::steady_clock::now());
    EXPECT_TRUE(pending);  // what was waiting, even with the deadline already past

    bool arrived = false;
    // With a deadline one second away, a 20 ms timer fires only if the call actually runs the
    // event loop rather than returning after one pass.
    QTimer::singleShot(20ms, [&] { arrived = true; });
    processWindowEventsUntil(std::chrono::steady_clock::now() + 1s);
    EXPECT_TRUE(arrived);
}

}  // namespace
}  // namespace sound::platform
