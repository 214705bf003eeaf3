#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>

#include "app/studio/game_sound_frame.h"

namespace quorvane {

// What the radar panel shows for a game frame (or none), worked out apart from the painting so
// that every rule can be checked on its own.

// A direction's name (index 0-8), "بالا · " in front when the sound comes from above a
// horizontal direction.
QString directionName(int index, bool above);

// The status line under the title: the first of no game, height, surround, capture failed,
// ready (by the game's output channels) and waiting that applies.
QString radarStatusLine(const std::optional<GameSoundFrame>& frame);
// "جهت غالب · <direction>", or that the dominant direction is unclear.
QString dominantLine(const std::optional<GameSoundFrame>& frame);
// The possible footstep and its direction; none unless the step detector has some confidence.
std::optional<QString> footstepLine(const std::optional<GameSoundFrame>& frame);
// The set-up button shows until the game's radar runs in surround.
bool offersSetUp(const std::optional<GameSoundFrame>& frame);

// The upper height badge.
struct AboveBadge {
    bool active;
    QString text;
};
AboveBadge aboveBadge(const std::optional<GameSoundFrame>& frame);

// One of the disc's eight directions.
struct DiscSpoke {
    qreal length;       // of the level line, as a share of the radius (0: no line)
    QColor lineColour;  // the level line's colour, translucent
    qreal dotRadius;    // px
    QColor dotColour;
    bool dotOutside;  // on the ring outside the disc: the sound comes from above
    QColor labelColour;
    bool highlighted;  // the strongest or the step direction

    friend bool operator==(const DiscSpoke&, const DiscSpoke&) = default;
};

// The disc as a picture model: compared whole, it tells whether the disc must repaint.
struct DiscPicture {
    std::array<DiscSpoke, 8> spokes;
    bool heightRing = false;          // the third circle: the game has height channels
    std::optional<QColor> centreDot;  // the strongest or the step is overhead

    friend bool operator==(const DiscPicture&, const DiscPicture&) = default;
};

// primary marks the strongest direction; outline draws what is idle.
DiscPicture discPicture(const std::optional<GameSoundFrame>& frame, const QColor& primary,
                        const QColor& outline);

}  // namespace quorvane
