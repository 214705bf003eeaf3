#pragma once

// Windows' wide strings from and to the UTF-8 the host speaks elsewhere.

#include <string>
#include <string_view>

#include "host/base/text.h"

namespace sound::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// Invalid UTF-8 gives an empty string.
inline std::wstring toWide(std::string_view text) {
    const std::u16string wide = toUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

// Unpaired surrogates become U+FFFD.
inline std::string fromWide(std::wstring_view text) {
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace sound::platform
