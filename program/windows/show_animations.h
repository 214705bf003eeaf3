#pragma once

// Windows' own "show animations in Windows" switch (Settings > Accessibility > Visual effects), as
// SystemParametersInfoW reports it with SPI_GETCLIENTAREAANIMATION: the program's animations stop
// when it is off. None when it cannot be read. Plain Win32, no Qt.

#include <optional>

namespace sound {

std::optional<bool> windowsShowsAnimations();

}  // namespace sound
