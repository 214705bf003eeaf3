/*
 * Turns an optional game sound frame into what the radar panel shows: its status, dominant and
 * footstep lines, the set-up offer, the above badge, and a DiscPicture for the disc to paint.
 * Nothing here paints. Each function reads only the frame, and discPicture also the colours it is
 * given, and returns a value. Direction indices 0 to 7 are the spokes and 8 is overhead. The right
 * and left spokes (2 and 6) count as active even without surround.
 */
#include "app/screens/game_radar/radar_reading.h"

#include <algorithm>

#include "app/core/text.h"
#include "app/screens/studio/panel_texts.h"
#include "app/ui/sound_colours.h"

namespace quorvane {

namespace {

// Overhead has no spoke of its own. Only the centre dot shows it, and directionName never gives it
// the above prefix.
constexpr int kOverhead = 8;
constexpr int kRight = 2;
constexpr int kLeft = 6;
// An upper level at or above this lights the above badge even when neither the strongest nor the
// step direction is marked as above.
constexpr double kAudibleAbove = 0.0025;  // linear RMS of the height channels that counts as sound
// Worked example: a direction level of 0.1 gives 0.4 of the radius. Any level of 0.25 or more is
// clamped to 1 in discPicture.
constexpr double kLevelGain = 4.0;        // a level of 0.25 fills the radius
// This is compared after the gain. A raw level of 0.002 becomes 0.008, which is under the limit,
// so that spoke gets length 0.
constexpr double kShownLevel = 0.01;      // shorter lines than this are not drawn
constexpr qreal kBigDot = 5;
constexpr qreal kSmallDot = 2.5;

using quorvane::text;

// colour is taken by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

}  // namespace

// The clamp keeps any index inside the names table: -1 reads the first name and 12 reads the
// overhead name, which never takes the prefix.
QString directionName(int index, bool above) {
    const QString name = text(texts::kDirectionNames[std::clamp(index, 0, kOverhead)]);
    return above && index < kOverhead ? text(texts::kAbovePrefix) + name : name;
}

// The order decides which line wins. A frame with height channels reports height even if it also
// failed. A ready frame is judged by its output channels: 2 gives stereo, any other count below 6
// gives received stereo, and 6 or more gives no directional signal.
QString radarStatusLine(const std::optional<GameSoundFrame>& frame) {
    if (!frame) return text(texts::kOpenSupportedGame);
    if (frame->height) return text(texts::kHeightChannels);
    if (frame->surround) return text(texts::kSurroundActive);
    if (frame->failed) return text(texts::kCaptureUnavailable);
    if (frame->ready) {
        if (frame->outputChannels == 2) return text(texts::kGameOutputStereo);
        if (frame->outputChannels < 6) return text(texts::kReceivedStereo);
        return text(texts::kNoDirectionalSignal);
    }
    return text(texts::kWaitingForGameSound);
}

QString dominantLine(const std::optional<GameSoundFrame>& frame) {
    if (!frame || !frame->strongest) return text(texts::kDominantUnclear);
    return text(texts::kDominantPrefix) + directionName(*frame->strongest, frame->strongestAbove);
}

// Writing !(confidence > 0) also rejects a NaN confidence, not just zero or a negative one. A step
// with confidence but no direction gets the plain text.
std::optional<QString> footstepLine(const std::optional<GameSoundFrame>& frame) {
    if (!frame || !(frame->confidence > 0)) return std::nullopt;
    if (!frame->step) return text(texts::kPossibleFootstep);
    return text(texts::kPossibleFootstepPrefix) + directionName(*frame->step, frame->stepAbove);
}

// With no frame at all, the set-up button is offered too.
bool offersSetUp(const std::optional<GameSoundFrame>& frame) {
    return !frame || !frame->surround;
}

// An active badge wins. Otherwise no frame, or a frame without height channels, reads as no data,
// and a frame with height channels reads as quiet.
AboveBadge aboveBadge(const std::optional<GameSoundFrame>& frame) {
    const bool active =
        frame && (frame->upperLevel >= kAudibleAbove || frame->strongestAbove || frame->stepAbove);
    if (active) return {true, text(texts::kAboveSound)};
    if (!frame || !frame->height) return {false, text(texts::kAboveNoData)};
    return {false, text(texts::kAboveQuiet)};
}

DiscPicture discPicture(const std::optional<GameSoundFrame>& frame, const QColor& primary,
                        const QColor& outline) {
    const SoundColours& colours = soundColours();
    // A missing frame is drawn as a default-constructed frame, so one path builds the picture in
    // both cases.
    const GameSoundFrame none;
    const GameSoundFrame& f = frame ? *frame : none;
    DiscPicture picture;
    picture.heightRing = f.height;
    for (int i = 0; i < 8; ++i) {
        const bool strongest = f.strongest == i;
        const bool step = f.step == i;
        const bool active = f.surround || i == kRight || i == kLeft;
        const QColor accent = step ? colours.step : primary;
        const double level = kLevelGain * f.directions[i];
        DiscSpoke& spoke = picture.spokes[i];
        // Short lines collapse to 0, so no level line is drawn for them.
        spoke.length = level > kShownLevel ? std::min(level, 1.0) : 0.0;
        spoke.lineColour = withAlpha(accent, 0.6);
        spoke.highlighted = strongest || step;
        spoke.dotRadius = spoke.highlighted ? kBigDot : kSmallDot;
        // The dot colour is chosen in order: a highlighted spoke takes the accent, an active one a
        // translucent primary, and an idle one the outline colour.
        spoke.dotColour = spoke.highlighted ? accent : active ? withAlpha(primary, 0.42) : outline;
        spoke.dotOutside = (strongest && f.strongestAbove) || (step && f.stepAbove);
        spoke.labelColour = spoke.highlighted ? accent : colours.idleLabel;
    }
    // When the step and the strongest are both overhead, the centre dot takes the step colour.
    // When neither is overhead, centreDot stays empty.
    if (f.step == kOverhead) {
        picture.centreDot = colours.step;
    } else if (f.strongest == kOverhead) {
        picture.centreDot = primary;
    }
    return picture;
}

}  // namespace quorvane
