// Feeds arbitrary bytes to the value, method-call and envelope decoders. Malformed input must end
// in CodecError; whatever decodes must re-encode to bytes that decode to the same thing again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "channel/codec.h"

namespace {

using sound::Bytes;
using sound::CodecError;
using sound::MethodReply;

// Encodes a decoded reply back into its envelope.
Bytes encodeReply(const MethodReply& reply) {
    switch (reply.kind) {
        case MethodReply::Kind::kSuccess:
            return sound::encodeSuccessEnvelope(reply.value);
        case MethodReply::Kind::kError:
            return sound::encodeErrorEnvelope(
                reply.errorCode,
                reply.errorMessage ? std::optional<std::string_view>(*reply.errorMessage)
                                   : std::nullopt,
                reply.errorDetails);
        case MethodReply::Kind::kNotImplemented:
            break;
    }
    return sound::encodeNotImplementedEnvelope();
}

// Comparing encodings rather than values keeps NaN, which never equals itself, comparable.
void expectSame(const Bytes& first, const Bytes& second) {
    if (first != second) std::abort();
}

void checkValue(std::span<const std::uint8_t> bytes) {
    sound::Value value;
    try {
        value = sound::decodeValue(bytes);
    } catch (const CodecError&) {
        return;
    }
    const Bytes encoded = sound::encodeValue(value);
    expectSame(sound::encodeValue(sound::decodeValue(encoded)), encoded);
}

void checkMethodCall(std::span<const std::uint8_t> bytes) {
    sound::MethodCall call;
    try {
        call = sound::decodeMethodCall(bytes);
    } catch (const CodecError&) {
        return;
    }
    const Bytes encoded = sound::encodeMethodCall(call.method, call.arguments);
    const sound::MethodCall again = sound::decodeMethodCall(encoded);
    expectSame(sound::encodeMethodCall(again.method, again.arguments), encoded);
}

void checkEnvelope(std::span<const std::uint8_t> bytes) {
    MethodReply reply;
    try {
        reply = sound::decodeEnvelope(bytes);
    } catch (const CodecError&) {
        return;
    }
    const Bytes encoded = encodeReply(reply);
    const MethodReply again = sound::decodeEnvelope(encoded);
    if (again.kind != reply.kind) std::abort();
    expectSame(encodeReply(again), encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    checkValue(bytes);
    checkMethodCall(bytes);
    checkEnvelope(bytes);
    return 0;
}
