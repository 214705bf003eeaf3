#include "host/radar/radar_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace sound {
namespace {

OverlayPlacementInput gameOn(ScreenRect client, ScreenRect monitor, std::uint32_t dpi,
                             std::int32_t corner) {
    return OverlayPlacementInput{client, monitor, dpi, corner, std::nullopt};
}

constexpr ScreenRect kFullHd{0, 0, 1920, 1080};

TEST(RadarOverlayPlacement, CornersOfAFullHdClientAt96Dpi) {
    struct Case {
        std::int32_t corner;
        std::int32_t x;
        std::int32_t y;
    };
    // 1920 − 18 − 252 = 1650; 1080 − 18 − 170 = 892. Out-of-range corners clamp to 0..3.
    const Case cases[] = {{0, 1650, 18}, {1, 18, 18},  {2, 1650, 892},
                          {3, 18, 892},  {7, 18, 892}, {-2, 1650, 18}};
    for (const Case& c : cases) {
        const auto bounds = placeOverlay(gameOn(kFullHd, kFullHd, 96, c.corner));
        ASSERT_TRUE(bounds) << "corner " << c.corner;
        EXPECT_EQ(*bounds, (OverlayBounds{c.x, c.y, 252, 170, 18})) << "corner " << c.corner;
    }
}

TEST(RadarOverlayPlacement, ScalesSizeAndMarginWithTheGameWindowsDpi) {
    struct Case {
        std::uint32_t dpi;
        OverlayBounds expected;
    };
    const Case cases[] = {{0, {18, 892, 252, 170, 18}},     // no DPI reported: 96
                          {144, {27, 798, 378, 255, 27}},   // 1080 − 27 − 255 = 798
                          {120, {23, 844, 315, 213, 23}},   // 212.5 and 22.5 round up like MulDiv
                          {192, {36, 704, 504, 340, 36}}};  // 1080 − 36 − 340 = 704
    for (const Case& c : cases) {
        const auto bounds = placeOverlay(gameOn(kFullHd, kFullHd, c.dpi, 3));
        ASSERT_TRUE(bounds) << c.dpi << " dpi";
        EXPECT_EQ(*bounds, c.expected) << c.dpi << " dpi";
    }
}

TEST(RadarOverlayPlacement, HidesWhenTheVisibleAreaCannotHoldThePanelAndItsMargins) {
    // At 96 DPI the panel needs 252 + 2 × 18 = 288 by 170 + 2 × 18 = 206 pixels.
    EXPECT_FALSE(placeOverlay(gameOn({100, 100, 387, 700}, kFullHd, 96, 0)));  // 287 wide
    EXPECT_TRUE(placeOverlay(gameOn({100, 100, 388, 700}, kFullHd, 96, 0)));   // 288 wide
    EXPECT_FALSE(placeOverlay(gameOn({100, 100, 900, 305}, kFullHd, 96, 0)));  // 205 high
    EXPECT_TRUE(placeOverlay(gameOn({100, 100, 900, 306}, kFullHd, 96, 0)));   // 206 high
    // At 144 DPI 400 pixels are too few for 378 + 2 × 27.
    EXPECT_FALSE(placeOverlay(gameOn({0, 0, 400, 1080}, kFullHd, 144, 0)));
}

TEST(RadarOverlayPlacement, HidesWhenAWindowQueryFailedOrTheClientIsOffItsMonitor) {
    EXPECT_FALSE(placeOverlay(OverlayPlacementInput{std::nullopt, kFullHd, 96, 0, std::nullopt}));
    EXPECT_FALSE(placeOverlay(OverlayPlacementInput{kFullHd, std::nullopt, 96, 0, std::nullopt}));
    EXPECT_FALSE(placeOverlay(gameOn({2000, 0, 3000, 1080}, kFullHd, 96, 0)));  // no overlap
    EXPECT_FALSE(placeOverlay(gameOn({0, 0, 0, 0}, kFullHd, 96, 0)));           // empty client
}

TEST(RadarOverlayPlacement, StaysOnTheScreenTheOverlayShowsOn) {
    struct Case {
        const char* what;
        ScreenRect client;
        ScreenRect screen;
        std::int32_t corner;
        std::optional<OverlayBounds> expected;
    };
    const Case cases[] = {
        // A game that reports a 1920-px monitor on a 1600 × 900 screen (a replayed capture):
        // 1600 − 18 − 252 = 1330, 900 − 18 − 170 = 712.
        {"wider than the screen, top right",
         kFullHd,
         {0, 0, 1600, 900},
         0,
         OverlayBounds{1330, 18, 252, 170, 18}},
        {"wider than the screen, bottom left",
         kFullHd,
         {0, 0, 1600, 900},
         3,
         OverlayBounds{18, 712, 252, 170, 18}},
        // A window hanging over the screen's right edge: the corner moves in with it.
        {"partly off the screen",
         {1400, 100, 2400, 800},
         kFullHd,
         0,
         OverlayBounds{1650, 118, 252, 170, 18}},
        {"the screen's part too small", {1700, 100, 2700, 800}, kFullHd, 0, std::nullopt},
        {"off the screen", kFullHd, {1920, 0, 3840, 1080}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        OverlayPlacementInput input = gameOn(c.client, {0, 0, 4000, 2000}, 96, c.corner);
        input.screen = c.screen;
        EXPECT_EQ(placeOverlay(input), c.expected) << c.what;
    }
}

TEST(RadarOverlayPlacement, GameSpanningTwoMonitorsUsesThePartOnItsNearestMonitor) {
    // A 1600 × 900 client from x 1000 to 2600 across a left 1920 × 1080 monitor and a right
    // monitor starting at 1920; the nearest monitor is the right one: visible x 1920..2600.
    const ScreenRect client{1000, 100, 2600, 1000};
    const ScreenRect rightMonitor{1920, 0, 3840, 1080};
    EXPECT_EQ(placeOverlay(gameOn(client, rightMonitor, 96, 1)),
              (OverlayBounds{1938, 118, 252, 170, 18}));
    EXPECT_EQ(placeOverlay(gameOn(client, rightMonitor, 96, 2)),
              (OverlayBounds{2600 - 18 - 252, 1000 - 18 - 170, 252, 170, 18}));
    // With the left monitor nearest, the right corners sit against the left monitor's edge.
    EXPECT_EQ(placeOverlay(gameOn(client, kFullHd, 96, 0)),
              (OverlayBounds{1920 - 18 - 252, 118, 252, 170, 18}));
    // Only 250 pixels of the client lie on the nearest monitor: too narrow, hidden.
    EXPECT_FALSE(placeOverlay(gameOn({1670, 100, 3000, 1000}, kFullHd, 96, 0)));
}

TEST(RadarOverlayLookups, OpacityBecomesAlphaWithinAQuarterAndFull) {
    struct Case {
        double opacity;
        int alpha;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{0.1, 64},  {0.25, 64}, {0.82, 209}, {1.0, 255},  {3.0, 255},
                          {-1.0, 64}, {nan, 209}, {inf, 209},  {-inf, 209}, {0.5, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(overlayAlpha(c.opacity), c.alpha) << c.opacity;
}

TEST(RadarOverlayLookups, CornerClampsToTheFourCorners) {
    const std::int32_t requested[] = {-2, 0, 1, 2, 3, 7, std::numeric_limits<std::int32_t>::min()};
    const std::int32_t expected[] = {0, 0, 1, 2, 3, 3, 0};
    for (std::size_t i = 0; i < std::size(requested); ++i) {
        EXPECT_EQ(clampOverlayCorner(requested[i]), expected[i]) << requested[i];
    }
}

TEST(RadarOverlayPicture, BarHeightsFollowTheLouderChannelOfEachBand) {
    SpectrumResult spectrum;
    spectrum.left = {0.0, -72.0, -68.0, -67.0, -1.0, -20.0, -36.0, -80.0, 5.0, -71.0};
    spectrum.right = {-72.0, -72.0, -72.0, -72.0, -72.0, -10.0, -72.0, -72.0, -72.0, -72.0};
    // 0 dB → 36; -68 → 2; -67 → 2.5 → 3 (halves away from zero); -1 → 35.5 → 36;
    // max(-20, -10) = -10 → 31; -36 → 18; -80 → clamped 2; +5 → clamped 36; -71 → 0.5 → 1 → 2.
    const std::array<std::int32_t, kBandCount> expected = {36, 2, 2, 3, 36, 31, 18, 2, 36, 2};
    EXPECT_EQ(overlayBarHeights(spectrum, true), expected);

    std::array<std::int32_t, kBandCount> floor;
    floor.fill(2);
    EXPECT_EQ(overlayBarHeights(spectrum, false), floor);  // spectrum not valid: all 2

    spectrum.left[0] = std::nan("");
    spectrum.right[0] = std::nan("");
    EXPECT_EQ(overlayBarHeights(spectrum, true)[0], 2);
}

TEST(RadarOverlayPicture, SoundAboveAndStepShownSummariseTheResult) {
    struct Case {
        float upperLevel;
        bool strongestAbove;
        bool stepAbove;
        float confidence;
        bool soundAbove;
        bool stepShown;
    };
    const Case cases[] = {{0.0f, false, false, 0.0f, false, false},
                          {0.0025f, false, false, 0.0f, true, false},
                          {0.0024f, false, false, 0.36f, false, true},
                          {0.0f, true, false, 0.0f, true, false},
                          {0.0f, false, true, 0.5f, true, true}};
    for (const Case& c : cases) {
        RadarResult result;
        result.upperLevel = c.upperLevel;
        result.strongestAbove = c.strongestAbove;
        result.stepAbove = c.stepAbove;
        result.confidence = c.confidence;
        const OverlayPicture picture = makeOverlayPicture("Dota 2", result, {}, false);
        EXPECT_EQ(picture.soundAbove, c.soundAbove) << c.upperLevel;
        EXPECT_EQ(picture.stepShown, c.stepShown) << c.confidence;
        EXPECT_EQ(picture.gameName, "Dota 2");
    }
}

TEST(RadarOverlayPicture, DirectionTextCarriesHighOnlyForHorizontalDirections) {
    EXPECT_EQ(overlayDirectionText(direction::kFront, false), "FRONT");
    EXPECT_EQ(overlayDirectionText(direction::kRight, true), "HIGH RIGHT");
    EXPECT_EQ(overlayDirectionText(direction::kFrontLeft, false), "FRONT LEFT");
    EXPECT_EQ(overlayDirectionText(direction::kRearRight, false), "REAR RIGHT");
    EXPECT_EQ(overlayDirectionText(direction::kOverhead, true), "OVERHEAD");
    EXPECT_EQ(overlayDirectionText(direction::kNone, false), "");
}

// An overlay that was shown at corner 3 on a full-HD game at 96 DPI with the given picture.
struct ShownOverlay {
    RadarOverlayModel model;
    OverlayBounds bounds = *placeOverlay(gameOn(kFullHd, kFullHd, 96, 3));
    OverlayWindowState shown{true, {18, 892, 18 + 252, 892 + 170}};

    explicit ShownOverlay(const OverlayPicture& picture) {
        model.apply(bounds, 0.82, picture, OverlayWindowState{});
    }
};

OverlayPicture pictureOf(const RadarResult& result) {
    return makeOverlayPicture("Counter-Strike 2", result, {}, false);
}

TEST(RadarOverlayModel, FirstUpdateSetsAlphaShapePlacesAndPaints) {
    RadarOverlayModel model;
    EXPECT_EQ(model.alpha(), 0);
    const auto bounds = *placeOverlay(gameOn(kFullHd, kFullHd, 144, 0));
    const OverlayChanges changes = model.apply(bounds, 0.82, pictureOf({}), OverlayWindowState{});
    EXPECT_EQ(changes.alpha, std::optional<std::uint8_t>(209));
    // Region (0, 0)–(379, 256) with a corner ellipse of 378 / 14 = 27.
    EXPECT_EQ(changes.shape, (OverlayRegion{379, 256, 27}));
    EXPECT_TRUE(changes.place);
    EXPECT_TRUE(changes.repaint);
    EXPECT_EQ(model.alpha(), 209);
    EXPECT_EQ(model.picture().gameName, "Counter-Strike 2");
}

TEST(RadarOverlayModel, RepaintsOnlyWhenTheDrawnPictureChanges) {
    RadarResult base;
    base.strongest = direction::kRight;
    base.directions = {0.1f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    ShownOverlay overlay(pictureOf(base));

    RadarResult levelsOnly = base;
    levelsOnly.directions = {0.9f, 0.0f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f};
    levelsOnly.upperLevel = 0.002f;  // still below the sound-above threshold
    levelsOnly.confidence = 0.0f;    // still no step shown
    SpectrumResult quietSpectrum;    // loud, but not valid: bars stay at 2
    quietSpectrum.left.fill(-10.0);
    OverlayChanges changes = overlay.model.apply(
        overlay.bounds, 0.82,
        makeOverlayPicture("Counter-Strike 2", levelsOnly, quietSpectrum, false), overlay.shown);
    EXPECT_EQ(changes.alpha, std::nullopt);
    EXPECT_EQ(changes.shape, std::nullopt);
    EXPECT_FALSE(changes.place);
    EXPECT_FALSE(changes.repaint);

    // Each of these is drawn, so each one alone repaints.
    struct Case {
        const char* what;
        OverlayPicture picture;
    };
    const auto edited = [&](auto edit) {
        RadarResult r = base;
        edit(r);
        return pictureOf(r);
    };
    SpectrumResult loud;
    loud.left.fill(-72.0);
    loud.right.fill(-72.0);
    loud.left[4] = -40.0;
    const Case cases[] = {
        {"strongest", edited([](RadarResult& r) { r.strongest = direction::kRearRight; })},
        {"strongestAbove", edited([](RadarResult& r) { r.strongestAbove = true; })},
        {"step", edited([](RadarResult& r) { r.step = direction::kRear; })},
        {"stepAbove", edited([](RadarResult& r) { r.stepAbove = true; })},
        {"surround", edited([](RadarResult& r) { r.surround = true; })},
        {"height", edited([](RadarResult& r) { r.height = true; })},
        {"upperLevel", edited([](RadarResult& r) { r.upperLevel = 0.0025f; })},
        {"confidence", edited([](RadarResult& r) { r.confidence = 0.4f; })},
        {"game", makeOverlayPicture("Deadlock", base, {}, false)},
        {"bar", makeOverlayPicture("Counter-Strike 2", base, loud, true)}};
    for (const Case& c : cases) {
        ShownOverlay fresh(pictureOf(base));
        EXPECT_TRUE(fresh.model.apply(fresh.bounds, 0.82, c.picture, fresh.shown).repaint)
            << c.what;
        // The same picture again is not repainted.
        EXPECT_FALSE(fresh.model.apply(fresh.bounds, 0.82, c.picture, fresh.shown).repaint)
            << c.what;
    }

    // A confidence that changes while a step stays shown is not drawn.
    RadarResult stepA = base, stepB = base;
    stepA.confidence = 0.4f;
    stepB.confidence = 0.8f;
    ShownOverlay stepping(pictureOf(stepA));
    EXPECT_FALSE(
        stepping.model.apply(stepping.bounds, 0.82, pictureOf(stepB), stepping.shown).repaint);
}

TEST(RadarOverlayModel, HiddenMovedOrResizedWindowIsPlacedAgain) {
    ShownOverlay overlay(pictureOf({}));
    const OverlayPicture same = pictureOf({});

    OverlayWindowState hidden = overlay.shown;
    hidden.visible = false;
    OverlayChanges changes = overlay.model.apply(overlay.bounds, 0.82, same, hidden);
    EXPECT_TRUE(changes.place);
    EXPECT_TRUE(changes.repaint);  // shown again: paint it
    EXPECT_EQ(changes.shape, std::nullopt);

    // The game moved: the window follows without a repaint.
    const auto moved = *placeOverlay(gameOn({100, 50, 2020, 1130}, {0, 0, 2560, 1440}, 96, 3));
    changes = overlay.model.apply(moved, 0.82, same, overlay.shown);
    EXPECT_TRUE(changes.place);
    EXPECT_FALSE(changes.repaint);
    EXPECT_EQ(changes.shape, std::nullopt);

    // The game moved to a 144-DPI monitor: new region, placed and repainted.
    const auto larger = *placeOverlay(gameOn(kFullHd, kFullHd, 144, 3));
    changes = overlay.model.apply(larger, 0.82, same, overlay.shown);
    EXPECT_EQ(changes.shape, (OverlayRegion{379, 256, 27}));
    EXPECT_TRUE(changes.place);
    EXPECT_TRUE(changes.repaint);
}

TEST(RadarOverlayModel, AlphaIsAppliedOnlyWhenItChanges) {
    ShownOverlay overlay(pictureOf({}));
    const OverlayPicture same = pictureOf({});
    EXPECT_EQ(overlay.model.apply(overlay.bounds, 0.82, same, overlay.shown).alpha, std::nullopt);
    // 0.821 × 255 = 209.4 still rounds to the stored 209.
    EXPECT_EQ(overlay.model.apply(overlay.bounds, 0.821, same, overlay.shown).alpha, std::nullopt);
    EXPECT_EQ(overlay.model.apply(overlay.bounds, 0.1, same, overlay.shown).alpha,
              std::optional<std::uint8_t>(64));
    EXPECT_EQ(overlay.model.alpha(), 64);
    // Opacity alone never repaints or moves the window.
    const OverlayChanges changes = overlay.model.apply(overlay.bounds, 1.0, same, overlay.shown);
    EXPECT_EQ(changes.alpha, std::optional<std::uint8_t>(255));
    EXPECT_FALSE(changes.repaint);
    EXPECT_FALSE(changes.place);
}

}  // namespace
}  // namespace sound
