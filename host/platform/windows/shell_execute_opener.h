#pragma once

// Private to the Windows layer: the shell's "open" verb, shared by the opener and its test.

#include <string_view>

#include "host/platform/foreground.h"

namespace sound::platform::windows {

// Opens `target` (UTF-8: a web address, a settings page, a file) with the shell's "open" verb,
// `owner` as the parent of any message, no parameters, no working folder and the normal show
// state. True when the shell's answer is above 32, its threshold for success.
bool shellOpen(WindowHandle owner, std::string_view target);

}  // namespace sound::platform::windows
