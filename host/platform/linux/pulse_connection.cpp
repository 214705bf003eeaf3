#include "host/platform/linux/pulse_connection.h"

#include "host/platform/audio_system.h"

namespace sound::platform::pulse {

namespace {

// The name the server shows for this client.
constexpr const char* kClientName = "Quorvane Sound";

void onContextState(pa_context*, void* mainloop) {
    signalMainloop(mainloop);
}

void onOperationState(pa_operation*, void* mainloop) {
    signalMainloop(mainloop);
}

bool settled(pa_context_state_t state) noexcept {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

}  // namespace

void signalMainloop(void* mainloop) noexcept {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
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
    opened->mainloop_ = pa_threaded_mainloop_new();
    if (opened->mainloop_ == nullptr) return kOutOfMemory;
    opened->context_ = pa_context_new(pa_threaded_mainloop_get_api(opened->mainloop_), kClientName);
    if (opened->context_ == nullptr) return kOutOfMemory;
    pa_context_set_state_callback(opened->context_, onContextState, opened->mainloop_);
    if (pa_threaded_mainloop_start(opened->mainloop_) < 0) return kFail;

    MainloopLock lock(*opened);
    // A null server lets the library read PULSE_SERVER and the client configuration.
    if (pa_context_connect(opened->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return kServiceNotRunning;
    while (!settled(pa_context_get_state(opened->context_)))
        pa_threaded_mainloop_wait(opened->mainloop_);
    if (pa_context_get_state(opened->context_) != PA_CONTEXT_READY) return kServiceNotRunning;
    connection = std::move(opened);
    return kOk;
}

Connection::~Connection() {
    if (mainloop_ == nullptr) return;
    if (context_ != nullptr) {
        MainloopLock lock(*this);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    // Stopping an unstarted mainloop is harmless; it must happen outside the lock.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

bool Connection::ready() const noexcept {
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool Connection::await(pa_operation* operation) noexcept {
    if (operation == nullptr) return false;
    // The mainloop thread cannot finish the operation before this callback is set: it needs the
    // lock that the caller holds.
    pa_operation_set_state_callback(operation, onOperationState, mainloop_);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(mainloop_);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

HResult Connection::lastError() const noexcept {
    if (!ready()) return kServiceNotRunning;
    return resultForError(pa_context_errno(context_));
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

}  // namespace sound::platform::pulse
