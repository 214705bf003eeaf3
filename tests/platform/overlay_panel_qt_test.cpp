// The radar's overlay panel through the Linux window's painter: the portable picture lands on the
// pixels the panel's design puts it at, at the window's scale.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "host/platform/linux/qt_overlay_surface.h"
#include "host/radar/radar_overlay_drawing.h"

namespace sound {
namespace {

QRgb rgbOf(std::uint32_t colour) {
    return 0xFF000000u | colour;
}

TEST(OverlayPanelOnQt, PaintsTheRadarPanelAtTheWindowScale) {
    ASSERT_TRUE(platform::ensureQtApplication());
    RadarResult result;
    result.strongest = 2;  // right: a lime dot of radius 5 at (91, 88)
    result.step = 6;       // left: an amber dot at (19, 88)
    result.confidence = 0.5f;
    const OverlayPicture picture = makeOverlayPicture("Dota 2", result, {}, false);
    const double scale = overlayPaintScale(378);  // 144 DPI
    QImage image(378, 255, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    platform::paintDisplayList(painter, drawOverlay(picture), scale);
    painter.end();
    EXPECT_EQ(image.pixel(3, 250), rgbOf(0x0F1815));    // background
    EXPECT_EQ(image.pixel(100, 1), rgbOf(0x5E935E));    // accent bar, 2 units high
    EXPECT_EQ(image.pixel(3, 1), rgbOf(0x0F1815));      // left of the bar
    EXPECT_EQ(image.pixel(137, 132), rgbOf(0xC0F86D));  // strongest dot at 91, 88
    EXPECT_EQ(image.pixel(29, 132), rgbOf(0xFBBF68));   // step dot at 19, 88
    EXPECT_EQ(image.pixel(std::lround(13 * scale) + 2, 230), rgbOf(0x192620));  // above box
}

}  // namespace
}  // namespace sound
