#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/codec.h"
#include "channel/messenger.h"
#include "channel/value.h"

namespace quorvane::testing {

// A stand-in for the host end of the messenger in app tests: records every call the app sends,
// answers each with the reply scripted for its method (not-implemented when none is), and lets
// a test send calls the other way, to the app's receiver.
class ScriptedHost final : public sound::BinaryMessenger {
  public:
    // When a reply reaches the app.
    enum class Delivery {
        kAtOnce,     // before send returns, as an in-process messenger does
        kLaterTurn,  // on a later turn of the event loop, as the desktop program's messenger does
        kHeld,       // only when the test calls releaseHeld()
        kDropped,    // never: the reply callback is destroyed unanswered
    };

    explicit ScriptedHost(Delivery delivery = Delivery::kLaterTurn);
    ~ScriptedHost() override;

    // How replies reach the app from now on: for every method, or for one method (which then
    // keeps its own mode).
    void setDelivery(Delivery delivery) { delivery_ = delivery; }
    void setDelivery(const std::string& method, Delivery delivery);

    void answer(const std::string& method, const sound::Value& value);
    void answerError(const std::string& method, std::string_view code, std::string_view message);
    // Any bytes, well-formed or not.
    void answerBytes(const std::string& method, sound::Bytes envelope);

    const std::vector<sound::MethodCall>& calls() const noexcept { return calls_; }
    int callCount(std::string_view method) const;

    // Delivers the held replies, in the order their calls came.
    void releaseHeld();

    // Sends a call from the host to the app's receiver and returns its reply as the host reads it
    // (not-implemented when no receiver is installed).
    sound::MethodReply callApp(std::string_view method, const sound::Value& arguments);
    sound::MethodReply callAppWithBytes(std::span<const std::uint8_t> message);
    bool hasAppReceiver() const { return static_cast<bool>(receiver_); }

    void setMessageHandler(std::string_view channel, sound::BinaryMessageHandler handler) override;
    void removeMessageHandler(std::string_view channel) override;
    void send(std::string_view channel, std::span<const std::uint8_t> message,
              sound::BinaryReply reply) override;

  private:
    struct HeldReply {
        sound::Bytes envelope;
        sound::BinaryReply reply;
    };

    Delivery delivery_;
    std::map<std::string, Delivery, std::less<>> methodDelivery_;
    std::map<std::string, sound::Bytes, std::less<>> replies_;
    std::vector<sound::MethodCall> calls_;
    std::vector<HeldReply> held_;
    std::string receiverChannel_;
    sound::BinaryMessageHandler receiver_;
    QObject context_;  // ends the later-turn deliveries still queued when this object goes
};

}  // namespace quorvane::testing
