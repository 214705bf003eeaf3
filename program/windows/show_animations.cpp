/*
 * Reads the Windows client-area animation setting, giving nullopt when SystemParametersInfoW fails
 * and otherwise whether animations are on.
 */
#include "program/windows/show_animations.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace sound {

std::optional<bool> windowsShowsAnimations() {
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return std::nullopt;
    return enabled != FALSE;
}

}  // namespace sound
