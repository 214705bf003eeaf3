#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sound {

// A 32-bit result code with the Windows meanings: negative values are failures.
using HResult = std::int32_t;

inline constexpr HResult kOk = 0;                                           // S_OK
inline constexpr HResult kFalse = 1;                                        // S_FALSE
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);         // E_FAIL
inline constexpr HResult kAbort = static_cast<HResult>(0x80004004u);        // E_ABORT
inline constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);   // E_INVALIDARG
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);  // E_OUTOFMEMORY
inline constexpr HResult kNotFound = static_cast<HResult>(0x80070490u);     // ELEMENT_NOT_FOUND
inline constexpr HResult kCancelled = static_cast<HResult>(0x800704C7u);    // ERROR_CANCELLED
inline constexpr HResult kDeviceInvalidated =
    static_cast<HResult>(0x88890004u);  // AUDCLNT_E_DEVICE_INVALIDATED
inline constexpr HResult kUnsupportedFormat =
    static_cast<HResult>(0x88890008u);  // AUDCLNT_E_UNSUPPORTED_FORMAT

inline constexpr bool failed(HResult hr) noexcept {
    return hr < 0;
}

// The one error type of the host logic: an English message naming the failed step. The dispatcher
// turns it into the channel's error reply; the engine thread stores its message for "status".
class SoundError : public std::runtime_error {
  public:
    explicit SoundError(const std::string& message) : std::runtime_error(message) {}
};

// "message (0x<hr in lower-case hex, no leading zeros>)".
std::string resultMessage(std::string_view message, HResult hr);

// Raises SoundError(resultMessage(message, hr)) when hr is a failure; does nothing otherwise.
void checkHr(HResult hr, std::string_view message);

}  // namespace sound
