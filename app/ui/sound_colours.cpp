/*
 * Keeps one shared set of sound colours, built on first use.
 */
#include "app/ui/sound_colours.h"

namespace quorvane {

const SoundColours& soundColours() {
    static const SoundColours kColours;
    return kColours;
}

}  // namespace quorvane
