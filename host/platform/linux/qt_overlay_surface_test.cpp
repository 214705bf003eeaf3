#include "host/platform/linux/qt_overlay_surface.h"

#include <gtest/gtest.h>

// Qt first, then Xlib: Xlib's macros (None, Bool, Status, ...) clash with names in Qt and
// GoogleTest.
// clang-format off
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

#include <cmath>
#include <cstdlib>
#include <string>

#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

QRgb rgbOf(std::uint32_t colour) {
    return 0xFF000000u | colour;
}

// A canvas of `width` × `height` filled with opaque black.
QImage blackCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    return image;
}

QImage painted(const DisplayList& list, double scale, int width, int height) {
    QImage image = blackCanvas(width, height);
    QPainter painter(&image);
    paintDisplayList(painter, list, scale);
    painter.end();
    return image;
}

class PaintDisplayList : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ensureQtApplication()); }
};

TEST_F(PaintDisplayList, FillsCoverTheirScaledBoxWithExclusiveEdges) {
    const DisplayList list{OverlayFill{10, 4, 20, 8, 0x0F1815},
                           OverlayFill{12, 5, 14, 6, 0x5E935E}};
    struct Case {
        double scale;
        int left, top, right, bottom;  // the first fill's box in pixels, right/bottom exclusive
    };
    for (const Case& c : {Case{1.0, 10, 4, 20, 8}, Case{1.5, 15, 6, 30, 12}}) {
        SCOPED_TRACE(c.scale);
        const QImage image = painted(list, c.scale, 40, 20);
        EXPECT_EQ(image.pixel(c.left, c.top), rgbOf(0x0F1815));
        EXPECT_EQ(image.pixel(c.right - 1, c.bottom - 1), rgbOf(0x0F1815));
        EXPECT_EQ(image.pixel(c.right, c.bottom - 1), rgbOf(0));
        EXPECT_EQ(image.pixel(c.right - 1, c.bottom), rgbOf(0));
        EXPECT_EQ(image.pixel(c.left - 1, c.top), rgbOf(0));
        // Later shapes cover earlier ones.
        EXPECT_EQ(image.pixel(std::lround(12 * c.scale), std::lround(5 * c.scale)),
                  rgbOf(0x5E935E));
    }
}

TEST_F(PaintDisplayList, RingIsAHollowOutlineAndDotAFilledDisc) {
    const DisplayList list{OverlayRing{20, 20, 10, 0xFFFFFF}, OverlayDot{40, 15, 51, 26, 0xFBBF68}};
    const QImage image = painted(list, 2.0, 120, 60);
    // The ring at scale 2: radius 20 around (40, 40); a one-pixel pen, antialiased across the
    // two pixels either side of x = 60, so together they carry at least one pixel's worth.
    EXPECT_EQ(image.pixel(40, 40), rgbOf(0));
    EXPECT_EQ(image.pixel(50, 40), rgbOf(0));
    const int edge = qRed(image.pixel(59, 40)) + qRed(image.pixel(60, 40));
    EXPECT_GE(edge, 200);  // of 255 for a fully covered pixel; the rest is antialiasing loss
    EXPECT_EQ(image.pixel(63, 40), rgbOf(0));
    // The dot's box is (80, 30)–(102, 52) at scale 2: its middle is solid amber, its box corner
    // lies outside the disc.
    EXPECT_EQ(image.pixel(91, 41), rgbOf(0xFBBF68));
    EXPECT_EQ(image.pixel(80, 30), rgbOf(0));
}

// The rows of `image` holding pixels brighter than the background, as [first, last].
std::pair<int, int> inkedRows(const QImage& image) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGreen(image.pixel(x, y)) > 64) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(PaintDisplayList, TextHangsFromItsTopLeftCornerAtTheScaledSize) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const DisplayList list{OverlayText{10, 20, 13, 600, 0xC0F86D, "FRONT LEFT"}};
        const QImage image =
            painted(list, scale, static_cast<int>(200 * scale), static_cast<int>(60 * scale));
        const auto [first, last] = inkedRows(image);
        ASSERT_GE(first, 0) << "no text drawn";
        // Capitals start a little below the top of the cell and fit inside the character height.
        EXPECT_GE(first, static_cast<int>(20 * scale));
        EXPECT_LE(first, static_cast<int>(20 * scale + 5 * scale));
        EXPECT_LE(last, static_cast<int>((20 + 13) * scale));
        EXPECT_GE(last - first, static_cast<int>(7 * scale));  // cap height at least ~0.55 em
    }
}

// The window tests need an X display: the focus, stacking and pointer facts belong to it. Without
// one they skip, unless the run requires a display.
class QtOverlaySurfaceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(ensureQtApplication());
        if (QGuiApplication::platformName() == "xcb") display_ = XOpenDisplay(nullptr);
    }
    static void TearDownTestSuite() {
        if (display_ != nullptr) XCloseDisplay(display_);
        display_ = nullptr;
    }

    void SetUp() override {
        if (display_ == nullptr) {
            QV_SKIP_UNLESS_REQUIRED(Display, "Qt runs without an X display");
        }
        surface_ = createOverlaySurface();
    }

    void TearDown() override {
        if (surface_) surface_->destroy();
        if (other_ != 0) XDestroyWindow(display_, other_);
        if (display_ != nullptr) XSync(display_, False);
    }

    // Lets Qt and the X server catch up: Qt's events for `ms` milliseconds, then a round trip.
    void settle(int ms = 150) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        XSync(display_, False);
    }

    Window overlayWindow() {
        auto* qt = dynamic_cast<QtOverlaySurface*>(surface_.get());
        return qt != nullptr && qt->widget() != nullptr ? qt->widget()->winId() : 0;
    }

    // An ordinary mapped window of our own that holds the keyboard focus, as a game would.
    Window makeFocusedWindow(int x, int y, unsigned width, unsigned height) {
        other_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                                     0, 0);
        XMapRaised(display_, other_);
        XSync(display_, False);
        XSetInputFocus(display_, other_, RevertToParent, CurrentTime);
        XSync(display_, False);
        return other_;
    }

    static inline Display* display_ = nullptr;
    std::unique_ptr<OverlaySurface> surface_;
    Window other_ = 0;
};

TEST_F(QtOverlaySurfaceTest, CreatesHiddenThenPlacesHidesAndDestroys) {
    EXPECT_FALSE(surface_->exists());
    ASSERT_TRUE(surface_->create());
    EXPECT_TRUE(surface_->create());  // an existing window is kept
    EXPECT_TRUE(surface_->exists());
    EXPECT_FALSE(surface_->visible());
    EXPECT_EQ(surface_->rect(), (ScreenRect{}));

    const ScreenRect bounds{1650, 18, 1902, 188};
    surface_->place(bounds);
    settle();
    EXPECT_TRUE(surface_->visible());
    EXPECT_EQ(surface_->rect(), bounds);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display_, overlayWindow(), &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, 252);
    EXPECT_EQ(attributes.height, 170);
    EXPECT_TRUE(attributes.override_redirect);  // no window manager frames or moves it

    const ScreenRect moved{18, 892, 396, 1147};
    surface_->place(moved);
    settle();
    EXPECT_EQ(surface_->rect(), moved);

    surface_->hide();
    settle();
    EXPECT_FALSE(surface_->visible());
    EXPECT_EQ(surface_->rect(), moved);  // a hidden window keeps its place
    ASSERT_NE(XGetWindowAttributes(display_, overlayWindow(), &attributes), 0);
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    surface_->destroy();
    EXPECT_FALSE(surface_->exists());
    EXPECT_FALSE(surface_->visible());
    EXPECT_EQ(surface_->rect(), (ScreenRect{}));
    ASSERT_TRUE(surface_->create());
    EXPECT_EQ(surface_->rect(), (ScreenRect{}));
}

TEST_F(QtOverlaySurfaceTest, NeverTakesTheFocusAndLetsThePointerThrough) {
    const Window game = makeFocusedWindow(100, 100, 600, 400);
    ASSERT_TRUE(surface_->create());
    surface_->place({400, 150, 652, 320});
    surface_->paint(DisplayList{OverlayFill{0, 0, 252, 170, 0x0F1815}}, 1.0);
    settle();

    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    EXPECT_EQ(focus, game);

    // The overlay lies above the game at (500, 200), yet the pointer there is over the game.
    XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, 500, 200);
    XSync(display_, False);
    Window root = 0;
    Window child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &winX,
                  &winY, &mask);
    EXPECT_EQ(child, game);
    EXPECT_NE(child, overlayWindow());
}

TEST_F(QtOverlaySurfaceTest, OpacityGoesToTheWindowSystem) {
    ASSERT_TRUE(surface_->create());
    surface_->setAlpha(209);  // opacity 0.82
    surface_->place({0, 0, 252, 170});
    settle();
    const Atom opacity = XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display_, overlayWindow(), opacity, 0, 1, False, XA_CARDINAL,
                                 &type, &format, &count, &remaining, &data),
              Success);
    ASSERT_EQ(count, 1u);
    // Xlib hands 32-bit items over as longs, sign-extended.
    const double value = static_cast<double>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFu);
    XFree(data);
    EXPECT_NEAR(value / 0xFFFFFFFFu, 209.0 / 255.0, 1e-6);  // fraction of full opacity
}

TEST_F(QtOverlaySurfaceTest, ShapeRoundsTheCorners) {
    ASSERT_TRUE(surface_->create());
    surface_->setShape(253, 171, 18);  // 252 × 170 panel, corner ellipse 252 / 14
    surface_->place({0, 0, 252, 170});
    settle();
    auto* qt = dynamic_cast<QtOverlaySurface*>(surface_.get());
    ASSERT_NE(qt, nullptr);
    // The mask is in Qt's logical pixels: screen pixels over the desktop's scale.
    const QRegion mask = qt->widget()->mask();
    const double ratio = qt->widget()->devicePixelRatioF();
    const auto contains = [&](int x, int y) {
        return mask.contains(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio)));
    };
    EXPECT_TRUE(contains(126, 85));
    EXPECT_TRUE(contains(126, 2));
    EXPECT_TRUE(contains(2, 85));
    for (const QPoint corner : {QPoint(0, 0), QPoint(251, 0), QPoint(0, 169), QPoint(251, 169)}) {
        EXPECT_FALSE(contains(corner.x(), corner.y())) << corner.x() << ", " << corner.y();
    }
}

TEST_F(QtOverlaySurfaceTest, PaintsTheListIntoTheWindow) {
    ASSERT_TRUE(surface_->create());
    surface_->place({300, 300, 678, 555});
    surface_->paint(
        DisplayList{OverlayFill{0, 0, 252, 170, 0x0F1815}, OverlayDot{100, 60, 131, 91, 0xC0F86D}},
        1.5);  // a 378-pixel window for the 252-unit panel
    settle(300);
    // Without a compositor the server shows the window's own pixels.
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), 300, 300, 378, 255, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long background = XGetPixel(image, 5, 250) & 0xFFFFFF;
    const unsigned long dot = XGetPixel(image, 173, 113) & 0xFFFFFF;  // (115.5, 75.5) × 1.5
    XDestroyImage(image);
    EXPECT_EQ(background, 0x0F1815u);
    EXPECT_EQ(dot, 0xC0F86Du);
}

}  // namespace
}  // namespace sound::platform
