/*
 * Turns a failed result code into error text and raises SoundError for failures. checkHr calls
 * resultMessage only when the code is negative.
 */
#include "host/base/errors.h"

#include <cstdio>

namespace sound {

std::string resultMessage(std::string_view message, HResult hr) {
    char hex[16];
    // The double cast prints the code's bit pattern, so kFail shows as 80004005 rather than a
    // negative number.
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
    std::string text(message);
    text += " (0x";
    text += hex;
    text += ')';
    return text;
}

void checkHr(HResult hr, std::string_view message) {
    if (failed(hr)) throw SoundError(resultMessage(message, hr));
}

}  // namespace sound
