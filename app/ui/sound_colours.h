#pragma once

#include <QColor>

namespace quorvane {

// The colours that carry meaning in the radar and spectrum panels, beside the theme's own.
struct SoundColours {
    QColor step = QColor::fromRgb(0xFFC778);          // a possible footstep
    QColor above = QColor::fromRgb(0xCDB9FF);         // sound from above
    QColor leftChannel = QColor::fromRgb(0x36E77A);   // the left (and mid) channel
    QColor rightChannel = QColor::fromRgb(0x78C6FF);  // the right (and side) channel
    QColor idleLabel = QColor::fromRgb(0x9CB0A4);     // a direction label nothing is heard from
    QColor barWell = QColor::fromRgb(0x0A130E);       // behind the spectrum bars
    QColor barGrid = QColor::fromRgb(0x273B2E);       // the bars' level lines
};

const SoundColours& soundColours();

}  // namespace quorvane
