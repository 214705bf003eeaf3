#include "app/core/method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <optional>
#include <utility>

namespace quorvane {

namespace {

std::string noReplyText(MethodNoReply::Reason reason, const std::string& method) {
    switch (reason) {
        case MethodNoReply::Reason::kTimedOut:
            return "No reply to " + method + " in time";
        case MethodNoReply::Reason::kClosed:
            return "The channel is closed; " + method + " was not sent";
        case MethodNoReply::Reason::kDropped:
            break;
    }
    return "The messenger dropped " + method + " unanswered";
}

// Deletes a timer once control is back in the event loop, so that a timer may end its own wait
// from inside its timeout signal.
struct DeleteLater {
    void operator()(QTimer* timer) const { timer->deleteLater(); }
};

}  // namespace

MethodNoReply::MethodNoReply(Reason reason, const std::string& method)
    : std::runtime_error(noReplyText(reason, method)), reason_(reason) {}

namespace detail {

// One call from sending to its outcome: the reply bytes or the failure, whichever comes first;
// later outcomes are ignored. Whoever completes it holds a reference while the waiter resumes.
struct PendingCall : std::enable_shared_from_this<PendingCall> {
    std::string method;
    std::optional<sound::Bytes> reply;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;                 // set while a coroutine is suspended on it
    std::unique_ptr<QTimer, DeleteLater> deadline;  // only with a time-out

    bool finished() const noexcept { return reply.has_value() || failure != nullptr; }

    void deliver(std::span<const std::uint8_t> bytes) {
        if (finished()) return;
        reply.emplace(bytes.begin(), bytes.end());
        resumeWaiter();
    }

    void fail(MethodNoReply::Reason reason) {
        if (finished()) return;
        failure = std::make_exception_ptr(MethodNoReply(reason, method));
        resumeWaiter();
    }

    void startDeadline(std::chrono::milliseconds timeout) {
        deadline.reset(new QTimer);
        deadline->setSingleShot(true);
        QObject::connect(deadline.get(), &QTimer::timeout, deadline.get(),
                         [call = weak_from_this()] {
                             if (const auto alive = call.lock()) {
                                 alive->fail(MethodNoReply::Reason::kTimedOut);
                             }
                         });
        deadline->start(timeout);
    }

  private:
    void resumeWaiter() {
        if (deadline) {
            deadline->stop();
            deadline.reset();
        }
        // Nothing of this object is touched after the resumption: the coroutine may release its
        // reference and run on for as long as it likes (whoever completed the call keeps this
        // object alive until it returns).
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
};

// Travels inside the reply callback. When the messenger destroys every copy of the callback
// without calling it, the waiter learns on a later turn that no reply will come: resuming it
// here could run the caller inside the messenger's own teardown.
struct ReplySlot {
    std::shared_ptr<PendingCall> call;

    ~ReplySlot() {
        if (call->finished()) return;
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [call = call] { call->fail(MethodNoReply::Reason::kDropped); },
                Qt::QueuedConnection);
        }
    }
};

bool ReplyAwaiter::await_ready() const noexcept {
    return call_->finished();
}

void ReplyAwaiter::await_suspend(std::coroutine_handle<> waiter) noexcept {
    call_->waiter = waiter;
}

sound::MethodReply ReplyAwaiter::await_resume() {
    if (call_->failure) std::rethrow_exception(call_->failure);
    return sound::decodeEnvelope(*call_->reply);
}

}  // namespace detail

namespace {

QCoro::Task<sound::MethodReply> awaitReply(detail::ReplyAwaiter pending) {
    co_return co_await pending;
}

QCoro::Task<sound::Value> awaitValue(std::string method, detail::ReplyAwaiter pending) {
    sound::MethodReply reply = co_await pending;
    switch (reply.kind) {
        case sound::MethodReply::Kind::kSuccess:
            co_return std::move(reply.value);
        case sound::MethodReply::Kind::kError:
            throw sound::MethodCallError(std::move(reply.errorCode), std::move(reply.errorMessage),
                                         std::move(reply.errorDetails));
        case sound::MethodReply::Kind::kNotImplemented:
            break;
    }
    throw sound::MethodNotImplemented(method);
}

QCoro::Task<> awaitAndIgnore(detail::ReplyAwaiter pending) {
    try {
        co_await pending;
    } catch (const std::exception&) {
        // The caller asked for the call to be sent, not for its outcome.
    }
}

}  // namespace

MethodChannel::MethodChannel(sound::BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
    close();
}

QCoro::Task<sound::Value> MethodChannel::invoke(std::string_view method,
                                                const sound::Value& arguments,
                                                std::chrono::milliseconds timeout) {
    return awaitValue(std::string(method), send(method, arguments, timeout));
}

QCoro::Task<sound::MethodReply> MethodChannel::invokeForReply(std::string_view method,
                                                              const sound::Value& arguments,
                                                              std::chrono::milliseconds timeout) {
    return awaitReply(send(method, arguments, timeout));
}

void MethodChannel::invokeIgnoringReply(std::string_view method, const sound::Value& arguments,
                                        std::chrono::milliseconds timeout) {
    // The task finishes on its own; nothing keeps it.
    awaitAndIgnore(send(method, arguments, timeout));
}

detail::ReplyAwaiter MethodChannel::send(std::string_view method, const sound::Value& arguments,
                                         std::chrono::milliseconds timeout) {
    auto call = std::make_shared<detail::PendingCall>();
    call->method = std::string(method);
    if (closed_) {
        call->fail(MethodNoReply::Reason::kClosed);
        return detail::ReplyAwaiter(std::move(call));
    }
    sound::Bytes message;
    try {
        message = sound::encodeMethodCall(method, arguments);
    } catch (const sound::CodecError&) {
        call->failure = std::current_exception();
        return detail::ReplyAwaiter(std::move(call));
    }
    auto slot = std::make_shared<detail::ReplySlot>(call);
    messenger_.send(name_, message, [slot = std::move(slot)](std::span<const std::uint8_t> reply) {
        slot->call->deliver(reply);
    });
    if (!call->finished() && timeout > kNoTimeout) call->startDeadline(timeout);
    return detail::ReplyAwaiter(std::move(call));
}

void MethodChannel::setMethodCallHandler(CallHandler handler) {
    if (closed_) return;
    if (!handler) {
        if (hasHandler_) messenger_.removeMessageHandler(name_);
        hasHandler_ = false;
        return;
    }
    messenger_.setMessageHandler(
        name_, [handler = std::move(handler)](std::span<const std::uint8_t> message,
                                              sound::BinaryReply reply) {
            sound::MethodResult result(std::move(reply));
            sound::MethodCall call;
            try {
                call = sound::decodeMethodCall(message);
            } catch (const sound::CodecError& error) {
                result.error("app", error.what());
                return;
            }
            try {
                result.success(handler(call));
            } catch (const std::exception& error) {
                result.error("app", error.what());
            }
        });
    hasHandler_ = true;
}

void MethodChannel::close() {
    if (closed_) return;
    if (hasHandler_) messenger_.removeMessageHandler(name_);
    hasHandler_ = false;
    closed_ = true;
}

}  // namespace quorvane
