/*
 * Wraps the app's end of the messenger so every registered receiver first appends one line per
 * incoming message to a shared file, then runs as before. Each wrapped receiver holds the file
 * through a shared pointer, so it stays open while any of them lives; removing receivers and
 * sending pass straight through.
 */
#include "program/app_call_log.h"

#include <utility>

#include "channel/codec.h"

namespace sound {
namespace {

// Only booleans, null and strings are spelled out; any other argument is logged as "(value)".
std::string describe(const Value& value) {
    if (value.is<bool>()) return value.as<bool>() ? "true" : "false";
    if (value.isNull()) return "null";
    if (value.is<std::string>()) return value.as<std::string>();
    return "(value)";
}

}  // namespace

AppCallLog::AppCallLog(BinaryMessenger& appEnd, const std::string& path)
    : appEnd_(appEnd), file_(std::make_shared<std::ofstream>(path, std::ios::app)) {}

void AppCallLog::setMessageHandler(std::string_view channel, BinaryMessageHandler handler) {
    appEnd_.setMessageHandler(
        channel, [file = file_, handler = std::move(handler)](std::span<const std::uint8_t> message,
                                                              BinaryReply reply) {
            // A message that fails to decode is logged as "(not a call)" and still reaches the
            // receiver.
            try {
                const MethodCall call = decodeMethodCall(message);
                *file << call.method << ' ' << describe(call.arguments) << std::endl;
            } catch (const CodecError&) {
                *file << "(not a call)" << std::endl;
            }
            handler(message, std::move(reply));
        });
}

void AppCallLog::removeMessageHandler(std::string_view channel) {
    appEnd_.removeMessageHandler(channel);
}

void AppCallLog::send(std::string_view channel, std::span<const std::uint8_t> message,
                      BinaryReply reply) {
    appEnd_.send(channel, message, std::move(reply));
}

}  // namespace sound
