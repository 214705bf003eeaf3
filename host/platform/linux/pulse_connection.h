#pragma once

// The one connection to the sound server that an AudioSystem and everything made from it share.
//
// Threads: the UI thread and the engine thread both call into the client library through the same
// connection. Every library call is made while holding the mainloop lock (MainloopLock); waiting
// for the server happens inside that lock with pa_threaded_mainloop_wait, which releases it. The
// library's own callbacks run on the mainloop thread and only record and signal.

#include <pulse/pulseaudio.h>

#include <memory>
#include <mutex>

#include "host/base/errors.h"

namespace sound::platform::pulse {

// A threaded mainloop and its context, connected to the server (PULSE_SERVER honoured, never
// spawning one). Objects that use it keep it alive through a shared pointer.
class Connection {
  public:
    // Connects; kServiceNotRunning when no server answers.
    static HResult open(std::shared_ptr<Connection>& connection);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    pa_threaded_mainloop* mainloop() const noexcept { return mainloop_; }
    pa_context* context() const noexcept { return context_; }

    // Mainloop lock held: whether the context can still carry requests.
    bool ready() const noexcept;

    // Mainloop lock held: waits until `operation` ends and releases it. True when it ran to its
    // end, false when it could not start (null) or was cancelled because the connection broke.
    bool await(pa_operation* operation) noexcept;

    // Mainloop lock held: the result code for the context's last error, as a request that failed
    // with it should report it.
    HResult lastError() const noexcept;

  private:
    Connection() = default;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
};

// Holds the mainloop lock for a scope.
class MainloopLock {
  public:
    explicit MainloopLock(const Connection& connection) noexcept
        : mainloop_(connection.mainloop()) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }

  private:
    pa_threaded_mainloop* mainloop_;
};

// The connection a platform object's children share: made on first use and made again once the
// server went away. Any thread.
class SharedConnection {
  public:
    HResult get(std::shared_ptr<Connection>& connection);

  private:
    std::mutex mutex_;                     // guards current_
    std::shared_ptr<Connection> current_;  // the connection new objects share
};

// The result code for a client-library error number (PA_ERR_*).
HResult resultForError(int error) noexcept;

// Library callback that wakes the threads waiting in pa_threaded_mainloop_wait; the user data is
// the mainloop.
void signalMainloop(void* mainloop) noexcept;

}  // namespace sound::platform::pulse
