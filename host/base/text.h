#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sound {

// UTF-8 (the channel's text) to UTF-16 (Windows' text). Invalid UTF-8 gives an empty string.
std::u16string toUtf16(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-16 to UTF-8, or nothing when `text` holds an unpaired surrogate.
std::optional<std::string> toUtf8Strict(std::u16string_view text);

}  // namespace sound
