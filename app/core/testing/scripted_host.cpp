/*
 * Plays the host end of the messenger for tests. send decodes each outgoing call into the call log
 * and picks the reply bytes scripted for its method, or a not-implemented envelope. It then hands
 * the bytes back under the method's own delivery mode, or the default mode when the method has
 * none. The answer methods encode their value or error up front, so send only copies stored bytes.
 * Calls in the other direction go through callApp, which runs the receiver installed with
 * setMessageHandler and needs it to reply before it returns.
 */
#include "app/core/testing/scripted_host.h"

#include <QTimer>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quorvane::testing {

ScriptedHost::ScriptedHost(Delivery delivery) : delivery_(delivery) {}

ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::setDelivery(const std::string& method, Delivery delivery) {
    // insert_or_assign lets a later call for the same method replace its mode, and
    // setDelivery(Delivery) leaves methods listed here untouched.
    methodDelivery_.insert_or_assign(method, delivery);
}

void ScriptedHost::answer(const std::string& method, const sound::Value& value) {
    replies_.insert_or_assign(method, sound::encodeSuccessEnvelope(value));
}

void ScriptedHost::answerError(const std::string& method, std::string_view code,
                               std::string_view message) {
    replies_.insert_or_assign(method, sound::encodeErrorEnvelope(code, message, sound::Value()));
}

void ScriptedHost::answerBytes(const std::string& method, sound::Bytes envelope) {
    replies_.insert_or_assign(method, std::move(envelope));
}

int ScriptedHost::callCount(std::string_view method) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [method](const auto& call) {
        return call.method == method;
    }));
}

void ScriptedHost::releaseHeld() {
    // Takes the whole list first, so a reply that leads to a new held call adds it to the fresh
    // held_ rather than the vector being walked; that call waits for the next releaseHeld.
    std::vector<HeldReply> held = std::exchange(held_, {});
    for (HeldReply& entry : held)
        entry.reply(entry.envelope);
}

sound::MethodReply ScriptedHost::callApp(std::string_view method, const sound::Value& arguments) {
    return callAppWithBytes(sound::encodeMethodCall(method, arguments));
}

sound::MethodReply ScriptedHost::callAppWithBytes(std::span<const std::uint8_t> message) {
    // Decoding empty bytes gives not-implemented, which is what the host reads when no receiver is
    // installed.
    if (!receiver_) return sound::decodeEnvelope({});
    std::optional<sound::Bytes> replyBytes;
    const sound::BinaryMessageHandler receiver = receiver_;
    receiver(message, [&replyBytes](std::span<const std::uint8_t> reply) {
        replyBytes.emplace(reply.begin(), reply.end());
    });
    // replyBytes is captured by reference and read right after the call, so a receiver that
    // answers later is treated as an error.
    if (!replyBytes) throw std::logic_error("The app's receiver did not answer at once");
    return sound::decodeEnvelope(*replyBytes);
}

void ScriptedHost::setMessageHandler(std::string_view channel,
                                     sound::BinaryMessageHandler handler) {
    receiverChannel_ = std::string(channel);
    receiver_ = std::move(handler);
}

void ScriptedHost::removeMessageHandler(std::string_view channel) {
    if (channel == receiverChannel_) receiver_ = nullptr;
}

void ScriptedHost::send(std::string_view, std::span<const std::uint8_t> message,
                        sound::BinaryReply reply) {
    calls_.push_back(sound::decodeMethodCall(message));
    const auto scripted = replies_.find(calls_.back().method);
    sound::Bytes envelope =
        scripted == replies_.end() ? sound::encodeNotImplementedEnvelope() : scripted->second;
    const auto own = methodDelivery_.find(calls_.back().method);
    switch (own == methodDelivery_.end() ? delivery_ : own->second) {
        case Delivery::kAtOnce:
            reply(envelope);
            break;
        case Delivery::kLaterTurn:
            QTimer::singleShot(
                0, &context_,
                [envelope = std::move(envelope), reply = std::move(reply)] { reply(envelope); });
            break;
        case Delivery::kHeld:
            held_.push_back({std::move(envelope), std::move(reply)});
            break;
        case Delivery::kDropped:
            break;
    }
}

}  // namespace quorvane::testing
