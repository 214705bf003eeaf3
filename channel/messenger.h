#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "channel/codec.h"
#include "channel/value.h"

namespace sound {

// Receives the reply bytes of one message; the bytes are valid only during the call. An empty
// reply means that nobody implements the method.
using BinaryReply = std::function<void(std::span<const std::uint8_t> reply)>;

// Handles one message sent to a channel; the message bytes are valid only during the call, and
// reply may be called later, at most once.
using BinaryMessageHandler =
    std::function<void(std::span<const std::uint8_t> message, BinaryReply reply)>;

// Carries messages between the app half and the host half by channel name. Both halves use it on
// the UI thread only.
class BinaryMessenger {
  public:
    virtual ~BinaryMessenger() = default;

    // Replaces the channel's handler.
    virtual void setMessageHandler(std::string_view channel, BinaryMessageHandler handler) = 0;
    // After this returns no further message reaches the channel's old handler.
    virtual void removeMessageHandler(std::string_view channel) = 0;
    // Delivers message to the channel's handler; a channel without a handler replies empty.
    virtual void send(std::string_view channel, std::span<const std::uint8_t> message,
                      BinaryReply reply) = 0;
};

// A messenger that delivers each message at once, in the caller's stack, for the command-line
// tool and tests. A reply that the handler sends before returning reaches the sender before send
// returns.
class InProcessMessenger final : public BinaryMessenger {
  public:
    void setMessageHandler(std::string_view channel, BinaryMessageHandler handler) override;
    void removeMessageHandler(std::string_view channel) override;
    void send(std::string_view channel, std::span<const std::uint8_t> message,
              BinaryReply reply) override;

    bool hasHandler(std::string_view channel) const;

  private:
    std::map<std::string, BinaryMessageHandler, std::less<>> handlers_;
};

// The host's answer to one method call. It sends exactly one reply: the first of success, error
// or notImplemented wins, later ones are ignored, and destroying it unanswered sends
// not-implemented, so no path can leave the caller waiting.
class MethodResult {
  public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();

    MethodResult(MethodResult&& other) noexcept;
    MethodResult& operator=(MethodResult&& other) noexcept;
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    // Raises CodecError, without replying, when value cannot be encoded.
    void success(const Value& value = Value());
    void error(std::string_view code, std::optional<std::string_view> message = std::nullopt,
               const Value& details = Value());
    void notImplemented();

    bool replied() const noexcept { return !reply_; }

  private:
    void send(std::span<const std::uint8_t> bytes);

    BinaryReply reply_;  // empty once the reply has been sent
};

// An error reply received by MethodChannel::invoke.
class MethodCallError : public std::runtime_error {
  public:
    MethodCallError(std::string code, std::optional<std::string> message, Value details);

    const std::string& code() const noexcept { return code_; }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const Value& details() const noexcept { return details_; }

  private:
    std::string code_;
    std::optional<std::string> message_;
    Value details_;
};

// Raised by MethodChannel::invoke when no handler implements the method.
class MethodNotImplemented : public std::runtime_error {
  public:
    explicit MethodNotImplemented(const std::string& method);
};

// The calling side of a named method channel, encoding calls and decoding replies with the
// standard method codec over real bytes.
class MethodChannel {
  public:
    MethodChannel(BinaryMessenger& messenger, std::string name);

    // Sends one call and returns its reply. Requires a messenger that replies before send returns
    // (InProcessMessenger). Raises MethodCallError for an error reply, MethodNotImplemented for
    // the not-implemented reply and CodecError for a malformed one.
    Value invoke(std::string_view method, const Value& arguments = Value());

    // Like invoke, but hands back the decoded reply of any kind instead of raising.
    MethodReply invokeForReply(std::string_view method, const Value& arguments = Value());

  private:
    BinaryMessenger& messenger_;  // not owned
    std::string name_;
};

}  // namespace sound
