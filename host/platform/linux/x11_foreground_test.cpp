#include <gtest/gtest.h>
#include <unistd.h>

// Xlib defines macros (None, Bool, Status, ...) that clash with names inside GoogleTest, so it
// comes after it.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

#include <cstdlib>
#include <string>

#include "host/platform/foreground.h"
#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

// Runs against the X server in DISPLAY (Xvfb in the test script). Without one the test is skipped,
// unless the run requires a display. One connection stays open for the
// whole suite: an X server that sees its last client leave resets itself and refuses connections
// for a moment.
class X11ForegroundTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sharedDisplay_ = XOpenDisplay(nullptr); }
    static void TearDownTestSuite() {
        if (sharedDisplay_ != nullptr) XCloseDisplay(sharedDisplay_);
        sharedDisplay_ = nullptr;
    }

    void SetUp() override {
        display_ = sharedDisplay_;
        if (display_ == nullptr) QV_SKIP_UNLESS_REQUIRED(Display, "no X display could be opened");
        root_ = DefaultRootWindow(display_);
        query_ = createForegroundQuery();
    }
    void TearDown() override {
        if (display_ == nullptr) return;
        XDeleteProperty(display_, root_, atom("_NET_ACTIVE_WINDOW"));
        XSync(display_, False);
    }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    // A top-level window at (x, y) owned, by its hint, by `processId`.
    Window makeWindow(int x, int y, unsigned width, unsigned height, unsigned long processId) {
        const Window window = XCreateSimpleWindow(display_, root_, x, y, width, height, 0, 0, 0);
        XChangeProperty(display_, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&processId), 1);
        XSync(display_, False);
        return window;
    }

    // What a window manager does when a window gets the focus.
    void bringToFront(Window window) {
        XChangeProperty(display_, root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&window), 1);
        XSync(display_, False);
    }

    static inline Display* sharedDisplay_ = nullptr;
    Display* display_ = nullptr;
    Window root_ = 0;
    std::unique_ptr<ForegroundQuery> query_;
};

TEST_F(X11ForegroundTest, FollowsTheActiveWindowToItsProcessAndExecutable) {
    XDeleteProperty(display_, root_, atom("_NET_ACTIVE_WINDOW"));
    XSync(display_, False);
    EXPECT_EQ(query_->foregroundWindow(), kNoWindow);

    const auto self = static_cast<unsigned long>(::getpid());
    const Window window = makeWindow(40, 30, 320, 200, self);
    bringToFront(window);
    ASSERT_EQ(query_->foregroundWindow(), window);

    std::uint32_t processId = 0;
    ASSERT_EQ(query_->windowProcessId(window, processId), kOk);
    EXPECT_EQ(processId, self);
    std::string path;
    ASSERT_EQ(query_->processImagePath(processId, path), kOk);
    EXPECT_NE(path.find("x11_foreground_test"), std::string::npos) << path;

    ScreenRect client;
    ASSERT_EQ(query_->clientRect(window, client), kOk);
    EXPECT_EQ(client, (ScreenRect{40, 30, 360, 230}));  // no window manager moves it
    MonitorGeometry monitor;
    ASSERT_EQ(query_->monitorGeometry(window, monitor), kOk);
    EXPECT_EQ(monitor.monitor, (ScreenRect{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                                           DisplayHeight(display_, DefaultScreen(display_))}));
    std::uint32_t dpi = 0;
    ASSERT_EQ(query_->windowDpi(window, dpi), kOk);
    EXPECT_GT(dpi, 0u);

    // A window without the process hint has no process id.
    const Window bare = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
    XSync(display_, False);
    EXPECT_EQ(query_->windowProcessId(bare, processId), kFail);
    XDestroyWindow(display_, bare);

    // Once the window is destroyed every call about it fails, and the process survives the error.
    XDestroyWindow(display_, window);
    XSync(display_, False);
    EXPECT_EQ(query_->windowProcessId(window, processId), kInvalidWindow);
    EXPECT_EQ(query_->clientRect(window, client), kInvalidWindow);
    EXPECT_EQ(query_->monitorGeometry(window, monitor), kInvalidWindow);
    EXPECT_EQ(query_->windowDpi(window, dpi), kInvalidWindow);
}

TEST_F(X11ForegroundTest, DpiComesFromXftDpiWhenTheDisplayIsOpened) {
    const Window window = makeWindow(0, 0, 100, 100, 1);
    // The resources as this connection found them, put back at the end.
    const char* original = XResourceManagerString(display_);
    const std::string saved = original != nullptr ? original : "";
    std::uint32_t dpi = 0;
    const auto dpiOfNewQuery = [&](const char* resources) {
        if (resources == nullptr) {
            XDeleteProperty(display_, root_, XA_RESOURCE_MANAGER);
        } else {
            XChangeProperty(display_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources),
                            static_cast<int>(std::string(resources).size()));
        }
        XSync(display_, False);
        dpi = 0;
        EXPECT_EQ(createForegroundQuery()->windowDpi(window, dpi), kOk);
        return dpi;
    };
    EXPECT_EQ(dpiOfNewQuery("Xft.dpi:\t144\n"), 144u);
    EXPECT_EQ(dpiOfNewQuery("Xft.antialias:\t1\nXft.dpi:\t120.4\n"), 120u);
    EXPECT_EQ(dpiOfNewQuery(nullptr), 96u);
    dpiOfNewQuery(original != nullptr ? saved.c_str() : nullptr);
    XDestroyWindow(display_, window);
}

}  // namespace
}  // namespace sound::platform
