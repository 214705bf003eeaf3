#include "channel/messenger.h"

#include <memory>
#include <utility>

namespace sound {

void InProcessMessenger::setMessageHandler(std::string_view channel, BinaryMessageHandler handler) {
    handlers_.insert_or_assign(std::string(channel), std::move(handler));
}

void InProcessMessenger::removeMessageHandler(std::string_view channel) {
    const auto entry = handlers_.find(channel);
    if (entry != handlers_.end()) handlers_.erase(entry);
}

void InProcessMessenger::send(std::string_view channel, std::span<const std::uint8_t> message,
                              BinaryReply reply) {
    const auto entry = handlers_.find(channel);
    if (entry == handlers_.end()) {
        if (reply) reply({});
        return;
    }
    // A copy, so that a handler which removes or replaces itself does not destroy the function
    // that is running.
    const BinaryMessageHandler handler = entry->second;
    handler(message, reply ? std::move(reply) : BinaryReply([](std::span<const std::uint8_t>) {}));
}

bool InProcessMessenger::hasHandler(std::string_view channel) const {
    return handlers_.find(channel) != handlers_.end();
}

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult() {
    if (replied()) return;
    try {
        notImplemented();
    } catch (...) {
        // A failing reply path during teardown has nobody left to report to.
    }
}

MethodResult::MethodResult(MethodResult&& other) noexcept : reply_(std::move(other.reply_)) {
    other.reply_ = nullptr;
}

MethodResult& MethodResult::operator=(MethodResult&& other) noexcept {
    if (this != &other) {
        if (!replied()) {
            try {
                notImplemented();
            } catch (...) {
                // As in the destructor: the abandoned call still gets its one reply if it can.
            }
        }
        reply_ = std::move(other.reply_);
        other.reply_ = nullptr;
    }
    return *this;
}

void MethodResult::success(const Value& value) {
    if (replied()) return;
    send(encodeSuccessEnvelope(value));
}

void MethodResult::error(std::string_view code, std::optional<std::string_view> message,
                         const Value& details) {
    if (replied()) return;
    send(encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() {
    if (replied()) return;
    send(encodeNotImplementedEnvelope());
}

void MethodResult::send(std::span<const std::uint8_t> bytes) {
    // Mark the call answered before replying, so that a reply path which reaches this object
    // again cannot answer twice.
    const BinaryReply reply = std::exchange(reply_, nullptr);
    reply(bytes);
}

MethodCallError::MethodCallError(std::string code, std::optional<std::string> message,
                                 Value details)
    : std::runtime_error(message ? code + ": " + *message : code),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MethodNotImplemented::MethodNotImplemented(const std::string& method)
    : std::runtime_error("Method not implemented: " + method) {}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodReply MethodChannel::invokeForReply(std::string_view method, const Value& arguments) {
    const Bytes call = encodeMethodCall(method, arguments);
    // Shared with the reply callback, which a handler may keep and call after this returns.
    const auto replyBytes = std::make_shared<std::optional<Bytes>>();
    messenger_.send(name_, call, [replyBytes](std::span<const std::uint8_t> reply) {
        replyBytes->emplace(reply.begin(), reply.end());
    });
    if (!*replyBytes) throw std::logic_error("The messenger returned before the reply arrived");
    return decodeEnvelope(**replyBytes);
}

Value MethodChannel::invoke(std::string_view method, const Value& arguments) {
    MethodReply reply = invokeForReply(method, arguments);
    switch (reply.kind) {
        case MethodReply::Kind::kSuccess:
            return std::move(reply.value);
        case MethodReply::Kind::kError:
            throw MethodCallError(std::move(reply.errorCode), std::move(reply.errorMessage),
                                  std::move(reply.errorDetails));
        case MethodReply::Kind::kNotImplemented:
            break;
    }
    throw MethodNotImplemented(std::string(method));
}

}  // namespace sound
