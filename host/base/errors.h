#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sound {

// A 32-bit result code with the Windows meanings: negative values are failures.
using HResult = std::int32_t;

// Every result code the host names, in one place. General codes:
inline constexpr HResult kOk = 0;                                           // S_OK
inline constexpr HResult kFalse = 1;                                        // S_FALSE
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);         // E_FAIL
inline constexpr HResult kAbort = static_cast<HResult>(0x80004004u);        // E_ABORT
inline constexpr HResult kPointer = static_cast<HResult>(0x80004003u);      // E_POINTER
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);  // E_NOINTERFACE
inline constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);   // E_INVALIDARG
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);  // E_OUTOFMEMORY
inline constexpr HResult kClassNotRegistered =
    static_cast<HResult>(0x80040154u);                                    // REGDB_E_CLASSNOTREG
inline constexpr HResult kNotFound = static_cast<HResult>(0x80070490u);   // ELEMENT_NOT_FOUND
inline constexpr HResult kCancelled = static_cast<HResult>(0x800704C7u);  // ERROR_CANCELLED
inline constexpr HResult kTimedOut = static_cast<HResult>(0x800705B4u);   // ERROR_TIMEOUT
// HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED): the process exists but may not be inspected.
inline constexpr HResult kAccessDenied = static_cast<HResult>(0x80070005u);
// HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE): the window no longer exists.
inline constexpr HResult kInvalidWindow = static_cast<HResult>(0x80070578u);

// Audio client codes (AUDCLNT_*). The one success code: no capture packet is waiting.
inline constexpr HResult kBufferEmpty =
    static_cast<HResult>(0x08890001u);  // AUDCLNT_S_BUFFER_EMPTY
inline constexpr HResult kNotInitialised =
    static_cast<HResult>(0x88890001u);  // AUDCLNT_E_NOT_INITIALIZED
inline constexpr HResult kAlreadyInitialised =
    static_cast<HResult>(0x88890002u);  // AUDCLNT_E_ALREADY_INITIALIZED
inline constexpr HResult kWrongEndpointType =
    static_cast<HResult>(0x88890003u);  // AUDCLNT_E_WRONG_ENDPOINT_TYPE
inline constexpr HResult kDeviceInvalidated =
    static_cast<HResult>(0x88890004u);  // AUDCLNT_E_DEVICE_INVALIDATED
inline constexpr HResult kNotStopped = static_cast<HResult>(0x88890005u);  // AUDCLNT_E_NOT_STOPPED
inline constexpr HResult kBufferTooLarge =
    static_cast<HResult>(0x88890006u);  // AUDCLNT_E_BUFFER_TOO_LARGE
inline constexpr HResult kOutOfOrder = static_cast<HResult>(0x88890007u);  // AUDCLNT_E_OUT_OF_ORDER
inline constexpr HResult kUnsupportedFormat =
    static_cast<HResult>(0x88890008u);  // AUDCLNT_E_UNSUPPORTED_FORMAT
inline constexpr HResult kServiceNotRunning =
    static_cast<HResult>(0x88890010u);  // AUDCLNT_E_SERVICE_NOT_RUNNING
inline constexpr HResult kInvalidSize =
    static_cast<HResult>(0x88890011u);  // AUDCLNT_E_INVALID_SIZE
inline constexpr HResult kBufferSizeError =
    static_cast<HResult>(0x88890016u);  // AUDCLNT_E_BUFFER_SIZE_ERROR
inline constexpr HResult kBufferError =
    static_cast<HResult>(0x88890018u);  // AUDCLNT_E_BUFFER_ERROR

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
