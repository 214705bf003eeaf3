#include "host/platform/linux/pulse_connection.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "host/base/clock.h"
#include "host/platform/audio_system.h"

namespace sound::platform::pulse {

namespace {

// The name the server shows for this client.
constexpr const char* kClientName = "Quorvane Sound";
// Turns of a pump at most. A turn with deferred work to do runs only that work and polls nothing,
// and a turn that handled something may have queued more, so a pump turns until a turn finds
// nothing; the bound only guards against a library that always has work.
constexpr int kPumpTurns = 16;
// A pump this soon after the last one has nothing new to fetch that the caller could use, ns.
constexpr std::int64_t kFreshPump = 1'000'000;

void onContextState(pa_context*, void* connection) {
    signalConnection(connection);
}

void onOperationState(pa_operation*, void* connection) {
    signalConnection(connection);
}

bool settled(pa_context_state_t state) noexcept {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

}  // namespace

void signalConnection(void* connection) noexcept {
    static_cast<const Connection*>(connection)->signal();
}

HResult resultForError(int error) noexcept {
    switch (error) {
        case PA_ERR_NOENTITY:
            return kNotFound;
        case PA_ERR_INVALID:
            return kInvalidArg;
        case PA_ERR_KILLED:
            return kDeviceInvalidated;
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_INVALIDSERVER:
        case PA_ERR_TIMEOUT:
            return kServiceNotRunning;
        case PA_ERR_NOTSUPPORTED:
            return kUnsupportedFormat;
        default:
            return kFail;
    }
}

HResult Connection::open(std::shared_ptr<Connection>& connection) {
    std::shared_ptr<Connection> opened(new Connection);
    opened->threaded_ = pa_threaded_mainloop_new();
    if (opened->threaded_ == nullptr) return kOutOfMemory;
    if (const HResult hr = opened->connect(pa_threaded_mainloop_get_api(opened->threaded_));
        failed(hr))
        return hr;
    connection = std::move(opened);
    return kOk;
}

HResult Connection::openDriven(std::shared_ptr<Connection>& connection) {
    std::shared_ptr<Connection> opened(new Connection);
    opened->driven_ = pa_mainloop_new();
    if (opened->driven_ == nullptr) return kOutOfMemory;
    if (const HResult hr = opened->connect(pa_mainloop_get_api(opened->driven_)); failed(hr))
        return hr;
    connection = std::move(opened);
    return kOk;
}

HResult Connection::connect(pa_mainloop_api* api) {
    context_ = pa_context_new(api, kClientName);
    if (context_ == nullptr) return kOutOfMemory;
    pa_context_set_state_callback(context_, onContextState, this);
    if (threaded_ != nullptr && pa_threaded_mainloop_start(threaded_) < 0) return kFail;

    MainloopLock lock(*this);
    // A null server lets the library read PULSE_SERVER and the client configuration.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return kServiceNotRunning;
    while (!settled(pa_context_get_state(context_)))
        wait();
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) return kServiceNotRunning;
    return kOk;
}

Connection::~Connection() {
    if (context_ != nullptr) {
        MainloopLock lock(*this);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (threaded_ != nullptr) {
        // Stopping an unstarted mainloop is harmless; it must happen outside the lock.
        pa_threaded_mainloop_stop(threaded_);
        pa_threaded_mainloop_free(threaded_);
    }
    if (driven_ != nullptr) pa_mainloop_free(driven_);
}

bool Connection::ready() const noexcept {
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool Connection::await(pa_operation* operation) noexcept {
    if (operation == nullptr) return false;
    // The mainloop cannot finish the operation before this callback is set: its thread needs the
    // lock that the caller holds, and a driven one runs only inside wait().
    pa_operation_set_state_callback(operation, onOperationState, this);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        wait();
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

HResult Connection::lastError() const noexcept {
    if (!ready()) return kServiceNotRunning;
    return resultForError(pa_context_errno(context_));
}

void Connection::lock() const noexcept {
    if (threaded_ != nullptr) pa_threaded_mainloop_lock(threaded_);
}

void Connection::unlock() const noexcept {
    if (threaded_ != nullptr) pa_threaded_mainloop_unlock(threaded_);
}

void Connection::wait() const noexcept {
    if (threaded_ != nullptr) {
        pa_threaded_mainloop_wait(threaded_);
    } else {
        pa_mainloop_iterate(driven_, 1, nullptr);
    }
}

void Connection::signal() const noexcept {
    if (threaded_ != nullptr) pa_threaded_mainloop_signal(threaded_, 0);
}

void Connection::pump() const noexcept {
    if (driven_ == nullptr || monotonicNanoseconds() - lastPump_ < kFreshPump) return;
    flush();
}

void Connection::flush() const noexcept {
    if (driven_ == nullptr) return;
    for (int turn = 0; turn < kPumpTurns && pa_mainloop_iterate(driven_, 0, nullptr) > 0; ++turn) {
    }
    lastPump_ = monotonicNanoseconds();
}

bool Connection::waitFor(std::optional<std::chrono::microseconds> timeout) const noexcept {
    if (driven_ == nullptr) return false;
    const int usec =
        timeout ? static_cast<int>(std::clamp<std::int64_t>(timeout->count(), 0, INT_MAX)) : -1;
    return pa_mainloop_prepare(driven_, usec) >= 0 && pa_mainloop_poll(driven_) >= 0 &&
           pa_mainloop_dispatch(driven_) >= 0;
}

void Connection::wakeUp() const noexcept {
    if (driven_ != nullptr) pa_mainloop_wakeup(driven_);
}

HResult SharedConnection::get(std::shared_ptr<Connection>& connection) {
    std::lock_guard guard(mutex_);
    if (current_ != nullptr) {
        MainloopLock lock(*current_);
        if (current_->ready()) {
            connection = current_;
            return kOk;
        }
    }
    current_.reset();
    if (const HResult hr = Connection::open(current_); failed(hr)) return hr;
    connection = current_;
    return kOk;
}

HResult threadConnection(std::shared_ptr<Connection>& connection) {
    // Only a cache: the streams that use the connection keep it alive.
    thread_local std::weak_ptr<Connection> current;
    if (std::shared_ptr<Connection> existing = current.lock()) {
        existing->flush();
        if (existing->ready()) {
            connection = std::move(existing);
            return kOk;
        }
    }
    std::shared_ptr<Connection> opened;
    if (const HResult hr = Connection::openDriven(opened); failed(hr)) return hr;
    current = opened;
    connection = std::move(opened);
    return kOk;
}

}  // namespace sound::platform::pulse
