#include "host/radar/radar_overlay_drawing.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace sound {

namespace {

// Palette of the panel, 0xRRGGBB.
constexpr std::uint32_t kBackground = 0x0F1815;
constexpr std::uint32_t kAccentBar = 0x5E935E;
constexpr std::uint32_t kLime = 0xC0F86D;
constexpr std::uint32_t kGrey = 0x9EB2A6;
constexpr std::uint32_t kRing = 0x344D3F;
constexpr std::uint32_t kAmber = 0xFBBF68;
constexpr std::uint32_t kQuietDot = 0x4F6F5B;
constexpr std::uint32_t kHeadline = 0xE9F3EC;
constexpr std::uint32_t kSpectrumBar = 0x81C678;
constexpr std::uint32_t kAboveBox = 0x352B46;
constexpr std::uint32_t kQuietBox = 0x192620;
constexpr std::uint32_t kLavender = 0xCDB9FF;

// Font weights.
constexpr std::int32_t kRegular = 400;
constexpr std::int32_t kSemibold = 600;

// The direction disc: centre and ring radii, design units.
constexpr std::int32_t kDiscX = 55;
constexpr std::int32_t kDiscY = 88;
constexpr std::int32_t kInnerRing = 17;
constexpr std::int32_t kOuterRing = 36;
// Dot distances from the centre: on the outer ring, or just outside it for sound from above.
constexpr double kDotDistance = 36.0;
constexpr double kAboveDotDistance = 40.0;
// Label distance from the centre; labels are placed by their top-left corner.
constexpr double kLabelDistance = 46.0;
// Dot radii: the strongest direction and the step stand out.
constexpr std::int32_t kMarkedDot = 5;
constexpr std::int32_t kPlainDot = 2;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDirectionStep = kPi / 4.0;  // 45° between neighbouring directions, radians

constexpr std::array<std::string_view, 8> kLabels = {"F", "FR", "R", "BR", "B", "BL", "L", "FL"};

OverlayText text(std::int32_t x, std::int32_t y, std::int32_t size, std::int32_t weight,
                 std::uint32_t colour, std::string value) {
    return OverlayText{x, y, size, weight, colour, std::move(value)};
}

std::string_view modeText(const OverlayPicture& picture) noexcept {
    if (picture.height) return "3D AUDIO RADAR";
    if (picture.surround) return "8-DIRECTION RADAR";
    return "STEREO INPUT";
}

std::string stepLine(const OverlayPicture& picture) {
    if (!picture.stepShown) return "Live frequency spectrum";
    if (picture.step < 0) return "Possible step";
    return "Step? " + overlayDirectionText(picture.step, picture.stepAbove);
}

// The eight direction dots and their labels around the disc, clockwise from straight up.
void drawDirections(const OverlayPicture& picture, std::vector<OverlayShape>& shapes) {
    for (std::int32_t a = direction::kFront; a <= direction::kFrontLeft; ++a) {
        const double angle = a * kDirectionStep;
        const double sine = std::sin(angle);
        const double cosine = std::cos(angle);
        const bool isStrongest = a == picture.strongest;
        const bool isStep = a == picture.step;
        const bool above = (isStrongest && picture.strongestAbove) || (isStep && picture.stepAbove);
        const double distance = above ? kAboveDotDistance : kDotDistance;
        const auto cx = kDiscX + static_cast<std::int32_t>(std::lround(distance * sine));
        const auto cy = kDiscY - static_cast<std::int32_t>(std::lround(distance * cosine));
        const std::int32_t radius = isStrongest || isStep ? kMarkedDot : kPlainDot;
        const std::uint32_t colour = isStep ? kAmber : isStrongest ? kLime : kQuietDot;
        shapes.emplace_back(
            OverlayDot{cx - radius, cy - radius, cx + radius + 1, cy + radius + 1, colour});

        // Diagonal labels are two letters wide, so they start further left.
        const std::int32_t labelX =
            (a % 2 == 1 ? 49 : 52) + static_cast<std::int32_t>(std::lround(kLabelDistance * sine));
        const std::int32_t labelY =
            83 - static_cast<std::int32_t>(std::lround(kLabelDistance * cosine));
        shapes.emplace_back(text(labelX, labelY, 9, kSemibold,
                                 isStrongest || isStep ? colour : kGrey,
                                 std::string(kLabels[static_cast<std::size_t>(a)])));
    }
}

}  // namespace

std::vector<OverlayShape> drawOverlay(const OverlayPicture& picture) {
    std::vector<OverlayShape> shapes;
    shapes.reserve(39);  // the most shapes a picture has, so the list never reallocates

    shapes.emplace_back(OverlayFill{0, 0, kOverlayDesignWidth, kOverlayDesignHeight, kBackground});
    shapes.emplace_back(OverlayFill{17, 0, 17 + 218, 2, kAccentBar});
    shapes.emplace_back(text(14, 9, 13, kSemibold, kLime, picture.gameName));
    shapes.emplace_back(text(14, 27, 10, kRegular, kGrey, std::string(modeText(picture))));

    shapes.emplace_back(OverlayRing{kDiscX, kDiscY, kInnerRing, kRing});
    shapes.emplace_back(OverlayRing{kDiscX, kDiscY, kOuterRing, kRing});
    drawDirections(picture, shapes);
    if (picture.strongest == direction::kOverhead || picture.step == direction::kOverhead) {
        shapes.emplace_back(OverlayFill{52, 85, 52 + 6, 85 + 6,
                                        picture.step == direction::kOverhead ? kAmber : kLime});
    }

    shapes.emplace_back(text(
        106, 48, 14, kSemibold, kHeadline,
        picture.strongest < 0 ? std::string("Balanced / quiet")
                              : overlayDirectionText(picture.strongest, picture.strongestAbove)));
    shapes.emplace_back(
        text(106, 68, 11, kRegular, picture.stepShown ? kAmber : kGrey, stepLine(picture)));

    // Spectrum bars stand on y = 124, one every 13 units, each 8 wide left of its right edge.
    for (std::size_t band = 0; band < kBandCount; ++band) {
        const auto right = 115 + 13 * static_cast<std::int32_t>(band);
        shapes.emplace_back(
            OverlayFill{right - 8, 124 - picture.barHeights[band], right, 124, kSpectrumBar});
    }

    shapes.emplace_back(
        OverlayFill{13, 143, 13 + 109, 143 + 18, picture.soundAbove ? kAboveBox : kQuietBox});
    shapes.emplace_back(OverlayFill{130, 143, 130 + 109, 143 + 18, kQuietBox});
    if (picture.soundAbove) {
        shapes.emplace_back(text(20, 145, 10, kSemibold, kLavender, "↑  ABOVE · SOUND"));
    } else {
        shapes.emplace_back(text(20, 145, 10, kSemibold, kGrey,
                                 picture.height ? "↑  ABOVE · QUIET" : "↑  ABOVE · N/A"));
    }
    shapes.emplace_back(text(137, 145, 10, kSemibold, kGrey, "↓  BELOW · N/A"));
    return shapes;
}

}  // namespace sound
