#include "host/radar/radar_overlay_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sound {
namespace {

// Colours as the panel's design gives them, 0xRRGGBB.
constexpr std::uint32_t kLime = 0xC0F86D;
constexpr std::uint32_t kAmber = 0xFBBF68;
constexpr std::uint32_t kGrey = 0x9EB2A6;
constexpr std::uint32_t kQuietDot = 0x4F6F5B;

template <typename Shape>
std::vector<Shape> shapesOf(const std::vector<OverlayShape>& shapes) {
    std::vector<Shape> found;
    for (const OverlayShape& shape : shapes) {
        if (const Shape* s = std::get_if<Shape>(&shape)) found.push_back(*s);
    }
    return found;
}

// The text drawn with its top-left corner at (x, y); fails the test when there is none.
OverlayText textAt(const std::vector<OverlayShape>& shapes, std::int32_t x, std::int32_t y) {
    for (const OverlayText& t : shapesOf<OverlayText>(shapes)) {
        if (t.x == x && t.y == y) return t;
    }
    ADD_FAILURE() << "no text at " << x << ", " << y;
    return {};
}

std::vector<OverlayShape> drawResult(const RadarResult& result) {
    return drawOverlay(makeOverlayPicture("Counter-Strike 2", result, {}, false));
}

// Dot boxes of the eight directions at distance 36, radius 2: centres 55 + round(36 sin θ),
// 88 − round(36 cos θ), with 36 sin 45° = 25.46 → 25.
constexpr std::int32_t kDotCentres[8][2] = {{55, 52},  {80, 63},  {91, 88}, {80, 113},
                                            {55, 124}, {30, 113}, {19, 88}, {30, 63}};
// Label corners: 52 (49 for diagonals) + round(46 sin θ), 83 − round(46 cos θ); 32.53 → 33.
constexpr std::int32_t kLabelCorners[8][2] = {{52, 37},  {82, 50},  {98, 83}, {82, 116},
                                              {52, 129}, {16, 116}, {6, 83},  {16, 50}};
const char* const kLabels[8] = {"F", "FR", "R", "BR", "B", "BL", "L", "FL"};

TEST(RadarOverlayDrawing, QuietStereoPanel) {
    const auto shapes = drawResult({});
    ASSERT_GE(shapes.size(), 2u);
    EXPECT_EQ(std::get<OverlayFill>(shapes[0]), (OverlayFill{0, 0, 252, 170, 0x0F1815}));
    EXPECT_EQ(std::get<OverlayFill>(shapes[1]), (OverlayFill{17, 0, 235, 2, 0x5E935E}));

    EXPECT_EQ(textAt(shapes, 14, 9), (OverlayText{14, 9, 13, 600, kLime, "Counter-Strike 2"}));
    EXPECT_EQ(textAt(shapes, 14, 27), (OverlayText{14, 27, 10, 400, kGrey, "STEREO INPUT"}));
    EXPECT_EQ(textAt(shapes, 106, 48),
              (OverlayText{106, 48, 14, 600, 0xE9F3EC, "Balanced / quiet"}));
    EXPECT_EQ(textAt(shapes, 106, 68),
              (OverlayText{106, 68, 11, 400, kGrey, "Live frequency spectrum"}));
    EXPECT_EQ(textAt(shapes, 20, 145), (OverlayText{20, 145, 10, 600, kGrey, "↑  ABOVE · N/A"}));
    EXPECT_EQ(textAt(shapes, 137, 145), (OverlayText{137, 145, 10, 600, kGrey, "↓  BELOW · N/A"}));

    EXPECT_EQ(shapesOf<OverlayRing>(shapes),
              (std::vector<OverlayRing>{{55, 88, 17, 0x344D3F}, {55, 88, 36, 0x344D3F}}));

    const auto dots = shapesOf<OverlayDot>(shapes);
    ASSERT_EQ(dots.size(), 8u);
    for (std::size_t a = 0; a < 8; ++a) {
        const auto [cx, cy] = kDotCentres[a];
        EXPECT_EQ(dots[a], (OverlayDot{cx - 2, cy - 2, cx + 3, cy + 3, kQuietDot})) << a;
        const auto [lx, ly] = kLabelCorners[a];
        EXPECT_EQ(textAt(shapes, lx, ly), (OverlayText{lx, ly, 9, 600, kGrey, kLabels[a]})) << a;
    }

    // Boxes: no sound above, so both are the quiet colour; no overhead square.
    const auto fills = shapesOf<OverlayFill>(shapes);
    EXPECT_NE(std::find(fills.begin(), fills.end(), OverlayFill{13, 143, 122, 161, 0x192620}),
              fills.end());
    EXPECT_NE(std::find(fills.begin(), fills.end(), OverlayFill{130, 143, 239, 161, 0x192620}),
              fills.end());
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(),
                            [](const OverlayFill& f) { return f.left == 52 && f.top == 85; }),
              0);
}

TEST(RadarOverlayDrawing, StepFromAboveOnTheRight) {
    RadarResult result;
    result.step = direction::kRight;
    result.stepAbove = true;
    result.confidence = 0.5f;
    const auto shapes = drawResult(result);
    EXPECT_EQ(textAt(shapes, 106, 68), (OverlayText{106, 68, 11, 400, kAmber, "Step? HIGH RIGHT"}));
    // Distance 40, radius 5: centre (95, 88).
    EXPECT_EQ(shapesOf<OverlayDot>(shapes)[direction::kRight],
              (OverlayDot{90, 83, 101, 94, kAmber}));
    EXPECT_EQ(textAt(shapes, 98, 83).colour, kAmber);
}

TEST(RadarOverlayDrawing, StrongestAboveAndTheStepMarkTheirDots) {
    RadarResult result;
    result.strongest = direction::kRearLeft;
    result.strongestAbove = true;
    result.step = direction::kFront;
    const auto shapes = drawResult(result);
    EXPECT_EQ(textAt(shapes, 106, 48).text, "HIGH REAR LEFT");
    const auto dots = shapesOf<OverlayDot>(shapes);
    // Rear left from above: 40 sin 225° = -28.28 → -28, so the centre is (27, 116).
    EXPECT_EQ(dots[direction::kRearLeft], (OverlayDot{22, 111, 33, 122, kLime}));
    EXPECT_EQ(textAt(shapes, 16, 116).colour, kLime);
    // The step at the front is marked amber at the normal distance, even with no confidence.
    EXPECT_EQ(dots[direction::kFront], (OverlayDot{50, 47, 61, 58, kAmber}));
    EXPECT_EQ(textAt(shapes, 106, 68).text, "Live frequency spectrum");

    // Strongest and step on one direction: the step's amber wins.
    result.step = direction::kRearLeft;
    EXPECT_EQ(shapesOf<OverlayDot>(drawResult(result))[direction::kRearLeft].colour, kAmber);
}

TEST(RadarOverlayDrawing, SecondLineTable) {
    struct Case {
        std::int32_t step;
        bool stepAbove;
        float confidence;
        const char* text;
        std::uint32_t colour;
    };
    const Case cases[] = {{direction::kNone, false, 0.0f, "Live frequency spectrum", kGrey},
                          {direction::kNone, false, 0.36f, "Possible step", kAmber},
                          {direction::kFrontLeft, false, 0.88f, "Step? FRONT LEFT", kAmber},
                          {direction::kOverhead, true, 0.5f, "Step? OVERHEAD", kAmber},
                          {direction::kRearRight, true, 0.0f, "Live frequency spectrum", kGrey}};
    for (const Case& c : cases) {
        RadarResult result;
        result.step = c.step;
        result.stepAbove = c.stepAbove;
        result.confidence = c.confidence;
        const OverlayText line = textAt(drawResult(result), 106, 68);
        EXPECT_EQ(line.text, c.text) << c.step;
        EXPECT_EQ(line.colour, c.colour) << c.step;
    }
}

TEST(RadarOverlayDrawing, OverheadShowsTheCentreSquareWithoutHigh) {
    RadarResult result;
    result.strongest = direction::kOverhead;
    result.strongestAbove = true;
    auto shapes = drawResult(result);
    EXPECT_EQ(textAt(shapes, 106, 48).text, "OVERHEAD");
    auto fills = shapesOf<OverlayFill>(shapes);
    EXPECT_NE(std::find(fills.begin(), fills.end(), OverlayFill{52, 85, 58, 91, kLime}),
              fills.end());
    // No horizontal dot is marked for an overhead sound.
    for (const OverlayDot& dot : shapesOf<OverlayDot>(shapes))
        EXPECT_EQ(dot.colour, kQuietDot);

    result.step = direction::kOverhead;
    fills = shapesOf<OverlayFill>(drawResult(result));
    EXPECT_NE(std::find(fills.begin(), fills.end(), OverlayFill{52, 85, 58, 91, kAmber}),
              fills.end());
}

TEST(RadarOverlayDrawing, ModeAndAboveBoxFollowTheLayout) {
    struct Case {
        bool surround;
        bool height;
        float upperLevel;
        const char* mode;
        const char* above;
        std::uint32_t aboveColour;
        std::uint32_t boxColour;
    };
    const Case cases[] = {
        {false, false, 0.0f, "STEREO INPUT", "↑  ABOVE · N/A", kGrey, 0x192620},
        {true, false, 0.0f, "8-DIRECTION RADAR", "↑  ABOVE · N/A", kGrey, 0x192620},
        {true, true, 0.001f, "3D AUDIO RADAR", "↑  ABOVE · QUIET", kGrey, 0x192620},
        {true, true, 0.01f, "3D AUDIO RADAR", "↑  ABOVE · SOUND", 0xCDB9FF, 0x352B46}};
    for (const Case& c : cases) {
        RadarResult result;
        result.surround = c.surround;
        result.height = c.height;
        result.upperLevel = c.upperLevel;
        const auto shapes = drawResult(result);
        EXPECT_EQ(textAt(shapes, 14, 27).text, c.mode);
        const OverlayText above = textAt(shapes, 20, 145);
        EXPECT_EQ(above.text, c.above) << c.mode;
        EXPECT_EQ(above.colour, c.aboveColour) << c.mode;
        const auto fills = shapesOf<OverlayFill>(shapes);
        EXPECT_NE(
            std::find(fills.begin(), fills.end(), OverlayFill{13, 143, 122, 161, c.boxColour}),
            fills.end())
            << c.mode;
    }
}

TEST(RadarOverlayDrawing, SpectrumBarsStandOnTheBaseline) {
    SpectrumResult spectrum;
    spectrum.left = {0.0, -10.0, -20.0, -30.0, -40.0, -50.0, -60.0, -68.0, -72.0, -1.0};
    spectrum.right.fill(-72.0);
    const std::int32_t heights[] = {36, 31, 26, 21, 16, 11, 6, 2, 2, 36};

    for (const bool valid : {true, false}) {
        const auto fills =
            shapesOf<OverlayFill>(drawOverlay(makeOverlayPicture("Dota 2", {}, spectrum, valid)));
        std::vector<OverlayFill> bars;
        std::copy_if(fills.begin(), fills.end(), std::back_inserter(bars),
                     [](const OverlayFill& f) { return f.colour == 0x81C678; });
        ASSERT_EQ(bars.size(), 10u);
        for (std::int32_t i = 0; i < 10; ++i) {
            const std::int32_t h = valid ? heights[i] : 2;  // no valid spectrum: all 2 high
            EXPECT_EQ(bars[static_cast<std::size_t>(i)],
                      (OverlayFill{107 + 13 * i, 124 - h, 115 + 13 * i, 124, 0x81C678}))
                << i << (valid ? " valid" : " invalid");
        }
    }
}

TEST(RadarOverlayDrawing, PaintScaleFollowsTheClientWidth) {
    EXPECT_DOUBLE_EQ(overlayPaintScale(252), 1.0);
    EXPECT_DOUBLE_EQ(overlayPaintScale(378), 1.5);  // 144 DPI
}

}  // namespace
}  // namespace sound
