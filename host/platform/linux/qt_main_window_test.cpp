// The Linux main window against a real X display (the tray is covered by the desktop program's
// tests, which run a tray host): placement in screen pixels, the first frame painted while
// hidden, close requests, and the window's states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/platform/main_window.h"

namespace sound::platform {
namespace {

// A content widget that remembers whether its window was visible when it was first painted.
class ProbeContent : public QWidget {
  public:
    // Counts every paint event so that a test can wait for a repaint after the window is shown.
    int paints = 0;
    // This starts true, so a content that is never painted fails the test's check that it was
    // hidden at its first paint.
    bool windowVisibleAtFirstPaint = true;

  protected:
    void paintEvent(QPaintEvent*) override {
        // The first paint comes from the off-screen grab in requestFirstFrame, while the window is
        // still hidden.
        if (paints++ == 0) windowVisibleAtFirstPaint = window()->isVisible();
        QPainter(this).fillRect(rect(), QColor(0x08, 0x0e, 0x0b));
    }
};

class QtMainWindowTest : public ::testing::Test {
  protected:
    // The application is made once for the whole suite, and only when there is a display; SetUp
    // skips every test otherwise.
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY") == nullptr) return;
        static int argc = 1;
        static char name[] = "main_window_linux_test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }

    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            // Unlike the picker test, any value of QV_REQUIRE_DISPLAY turns a missing display into
            // a failure.
            if (std::getenv("QV_REQUIRE_DISPLAY")) FAIL() << "needs an X display";
            GTEST_SKIP() << "needs an X display";
        }
        // Sizes and positions are compared in device pixels. For example, with a ratio of 2, a
        // logical 10 is device 20.
        ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        window = createMainWindow();
        window->setEventSink([this](ShellEvent event) { events.push_back(event); });
    }

    // Runs the event loop until `done` holds or two seconds pass.
    template <typename Done>
    bool waitFor(Done done) {
        QElapsedTimer timer;
        timer.start();
        // Each pass handles events for at most 20 ms, so done is checked again regularly until the
        // two seconds run out.
        while (!done() && timer.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    bool reported(ShellEvent event) const {
        for (const ShellEvent e : events)
            if (e == event) return true;
        return false;
    }

    // Screen pixels for Qt's logical pixels on the test display.
    std::int32_t device(int logical) const {
        return static_cast<std::int32_t>(std::lround(logical * ratio));
    }

    // The native id is looked up again on every call, so after destroy this gives null.
    QWidget* widget() const { return QWidget::find(static_cast<WId>(window->handle())); }

    double ratio = 1.0;
    std::unique_ptr<MainWindow> window;
    std::vector<ShellEvent> events;
};

TEST_F(QtMainWindowTest, ReportsTheDisplayInScreenPixelsAndIsMadeHiddenWhereAsked) {
    const DisplayArea display = window->displayNear(10, 10);
    EXPECT_EQ(display.dpi, static_cast<std::uint32_t>(std::lround(96 * ratio)));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is left + width - 1, so adding one gives the exclusive right edge that
    // displayNear reports.
    EXPECT_EQ(display.available, (ScreenRect{device(area.left()), device(area.top()),
                                             device(area.right() + 1), device(area.bottom() + 1)}));

    // The device bounds 10..1270 by 10..875 divide back to a logical origin of (10, 10) and a size
    // of 1260 by 865, as checked below.
    ASSERT_TRUE(window->create("Quorvane Sound",
                               ScreenRect{device(10), device(10), device(1270), device(875)}));
    ASSERT_NE(window->handle(), kNoWindow);
    ASSERT_NE(widget(), nullptr);
    EXPECT_EQ(widget()->windowTitle(), "Quorvane Sound");
    EXPECT_EQ(widget()->pos(), QPoint(10, 10));
    EXPECT_EQ(widget()->size(), QSize(1260, 865));
    EXPECT_EQ(window->clientArea(), (ScreenRect{0, 0, device(1260), device(865)}));
    // create places the window but does not show it.
    EXPECT_FALSE(window->visible());
}

TEST_F(QtMainWindowTest, PaintsTheContentOnceWhileHiddenBeforeTheFirstFrameIsReported) {
    ASSERT_TRUE(window->create("Quorvane Sound", ScreenRect{0, 0, device(640), device(480)}));
    QPointer<ProbeContent> content = new ProbeContent;
    window->attachContent(content.data());
    window->requestFirstFrame();
    // Nothing is reported yet, because reports are queued and wait for the event loop.
    EXPECT_TRUE(events.empty()) << "reported on a later turn";
    ASSERT_TRUE(waitFor([&] { return reported(ShellEvent::kFirstFramePainted); }));
    EXPECT_GE(content->paints, 1);
    EXPECT_FALSE(content->windowVisibleAtFirstPaint);
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(content->size(), QSize(640, 480)) << "the content fills the client area";

    window->showNormal();
    // Showing the window must paint the content a second time, now on screen.
    EXPECT_TRUE(waitFor([&] { return content->isVisible() && content->paints >= 2; }));

    window->destroy();
    EXPECT_TRUE(content.isNull()) << "a content still attached goes with the window";
}

TEST_F(QtMainWindowTest, AskedToCloseItStaysAndReportsTheRequestOnALaterTurn) {
    ASSERT_TRUE(window->create("Quorvane Sound", ScreenRect{0, 0, device(320), device(200)}));
    window->showNormal();
    ASSERT_TRUE(waitFor([&] { return window->visible(); }));
    // close returns false because the window ignores the close event. The request is only queued,
    // so no event has been recorded yet.
    EXPECT_FALSE(widget()->close());
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(waitFor([&] { return reported(ShellEvent::kCloseRequested); }));
    EXPECT_TRUE(window->visible());
    EXPECT_NE(window->handle(), kNoWindow);
}

TEST_F(QtMainWindowTest, HidesRestoresMinimisesAndIsDestroyed) {
    ASSERT_TRUE(window->create("Quorvane Sound", ScreenRect{0, 0, device(320), device(200)}));
    window->showNormal();
    ASSERT_TRUE(waitFor([&] { return window->visible(); }));
    window->hide();
    EXPECT_FALSE(window->visible());
    window->restore();
    EXPECT_TRUE(window->visible());
    window->minimise();
    EXPECT_TRUE(window->visible()) << "minimised still counts as shown";
    window->restore();
    EXPECT_FALSE(widget()->isMinimized());

    window->destroy();
    EXPECT_EQ(window->handle(), kNoWindow);
    EXPECT_FALSE(window->visible());
    ASSERT_TRUE(waitFor([&] { return reported(ShellEvent::kDestroyed); }));
    window->destroy();  // nothing left: no second report
    QApplication::processEvents();
    // Only the first destroy removed a widget, so exactly one kDestroyed event may be reported.
    EXPECT_EQ(std::count(events.begin(), events.end(), ShellEvent::kDestroyed), 1);
}

}  // namespace
}  // namespace sound::platform
