#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "channel/value.h"

namespace sound {

// The binary standard method encoding shared by the app half and the host half. One tag byte per
// value kind, little-endian numbers, variable-length sizes, and typed lists and doubles aligned to
// their element size relative to the start of the whole message.
//
// The decoders treat their input as hostile: any malformed, truncated, over-long or over-nested
// message raises CodecError and never reads outside the input or reserves memory beyond what the
// input could describe.

// Raised for bytes that are not a well-formed message, and for values too deep to encode.
class CodecError : public std::runtime_error {
  public:
    explicit CodecError(const std::string& message) : std::runtime_error(message) {}
};

// Lists and maps nest at most this many levels deep, in both directions, so that hostile input
// cannot exhaust the stack.
inline constexpr std::size_t kMaxNestingDepth = 64;

// One method call: the method's name and its argument value (null when the call carries none).
struct MethodCall {
    std::string method;
    Value arguments;
};

// The answer to one call as the caller sees it.
struct MethodReply {
    enum class Kind { kSuccess, kError, kNotImplemented };

    Kind kind = Kind::kNotImplemented;
    Value value;                              // the success value
    std::string errorCode;                    // the rest describe an error reply
    std::optional<std::string> errorMessage;  // an error may carry no message
    Value errorDetails;
};

Bytes encodeValue(const Value& value);
// Decodes exactly one value that fills the whole input.
Value decodeValue(std::span<const std::uint8_t> bytes);

Bytes encodeMethodCall(std::string_view method, const Value& arguments);
MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes);

Bytes encodeSuccessEnvelope(const Value& value);
Bytes encodeErrorEnvelope(std::string_view code, std::optional<std::string_view> message,
                          const Value& details);
// An empty reply means that nobody implements the method.
Bytes encodeNotImplementedEnvelope();
MethodReply decodeEnvelope(std::span<const std::uint8_t> bytes);

}  // namespace sound
