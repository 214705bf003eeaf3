#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "channel/codec.h"
#include "channel/messenger.h"
#include "channel/value.h"

namespace quorvane {

// The one channel between the app half and the host half.
inline constexpr std::string_view kSoundChannelName = "games.quorvane/sound";

// Waiting for a reply without a time-out: the owner's destruction ends the wait instead.
inline constexpr std::chrono::milliseconds kNoTimeout{0};

// Raised by MethodChannel::invoke when no reply will come: the time-out passed, the channel was
// closed before the call was sent, or the messenger dropped the call unanswered.
class MethodNoReply : public std::runtime_error {
  public:
    enum class Reason { kTimedOut, kClosed, kDropped };

    MethodNoReply(Reason reason, const std::string& method);

    Reason reason() const noexcept { return reason_; }

  private:
    Reason reason_;
};

namespace detail {
struct PendingCall;

// What co_await on a sent call waits for; resumes at once when the reply is already there.
class ReplyAwaiter {
  public:
    explicit ReplyAwaiter(std::shared_ptr<PendingCall> call) : call_(std::move(call)) {}

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) noexcept;
    // Raises MethodNoReply when no reply came and CodecError for a malformed one.
    sound::MethodReply await_resume();

  private:
    std::shared_ptr<PendingCall> call_;
};
}  // namespace detail

// The app side of the method channel, on the UI thread. Calls to the host are awaited with QCoro:
//
//     const sound::Value reply = co_await channel.invoke("devices");
//
// The reply may come before send returns (an in-process messenger) or on a later turn of the
// event loop (the desktop program's messenger); both resume the caller the same way. A caller that
// can die while it waits holds a QPointer to itself and returns at once when it is gone: the
// awaited call never refers back to the channel, so the channel may be destroyed meanwhile.
class MethodChannel {
  public:
    // Answers one call from the host with its reply value; may raise to answer with an error.
    using CallHandler = std::function<sound::Value(const sound::MethodCall& call)>;

    // messenger must outlive this object unless close() has been called.
    explicit MethodChannel(sound::BinaryMessenger& messenger,
                           std::string name = std::string(kSoundChannelName));
    // Removes the call handler this object installed, unless close() did already.
    ~MethodChannel();

    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    // Sends one call at once and resumes with its success value. Raises sound::MethodCallError
    // for an error reply, sound::MethodNotImplemented when nobody implements the method,
    // sound::CodecError for a malformed reply or arguments that cannot be encoded, and
    // MethodNoReply when timeout (if not kNoTimeout) passes first or the channel is closed.
    QCoro::Task<sound::Value> invoke(std::string_view method, const sound::Value& arguments = {},
                                     std::chrono::milliseconds timeout = kNoTimeout);

    // Like invoke, but resumes with the decoded reply of any kind; raises only MethodNoReply and
    // sound::CodecError.
    QCoro::Task<sound::MethodReply> invokeForReply(std::string_view method,
                                                   const sound::Value& arguments = {},
                                                   std::chrono::milliseconds timeout = kNoTimeout);

    // Sends one call whose reply and failure nobody needs; the wait ends after timeout at most.
    void invokeIgnoringReply(std::string_view method, const sound::Value& arguments = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Installs the receiver of calls from the host (such as "windowVisible"); an empty handler
    // removes it. A call the host sends in a malformed encoding is answered with an error.
    void setMethodCallHandler(CallHandler handler);

    // Removes the call handler and sends nothing more: later calls raise MethodNoReply(kClosed)
    // without reaching the messenger. Calls already sent still resume when their replies come.
    void close();
    bool closed() const noexcept { return closed_; }

  private:
    detail::ReplyAwaiter send(std::string_view method, const sound::Value& arguments,
                              std::chrono::milliseconds timeout);

    sound::BinaryMessenger& messenger_;  // not owned
    std::string name_;
    bool hasHandler_ = false;  // this object installed the channel's handler on the messenger
    bool closed_ = false;
};

}  // namespace quorvane
