#pragma once

// Connections to the sound server. Two kinds:
// - the shared connection (Connection::open) that an AudioSystem and everything the UI thread
//   makes from it share: a threaded mainloop; every library call is made while holding the
//   mainloop lock (MainloopLock), and waiting for the server happens inside that lock with wait(),
//   which releases it. The library's callbacks run on the mainloop thread and only record and
//   signal.
// - a thread's own connection (threadConnection): a plain mainloop that the thread which opened it
//   drives itself, for the streams of the engine and radar capture threads. Nothing runs behind
//   that thread's back: the server's messages wait in the socket until the thread pumps, and what
//   it writes leaves when it pumps, so a stream costs no wake-ups of a library thread. Its lock is
//   no lock, wait() runs one blocking turn of the mainloop, and its callbacks run inside the
//   thread's own pumps and waits.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "host/base/errors.h"

namespace sound::platform::pulse {

// A mainloop and its context, connected to the server (PULSE_SERVER honoured, never spawning one).
// Objects that use it keep it alive through a shared pointer.
class Connection {
  public:
    // Connects on a threaded mainloop; kServiceNotRunning when no server answers.
    static HResult open(std::shared_ptr<Connection>& connection);
    // Connects on a mainloop that the calling thread drives; kServiceNotRunning when no server
    // answers. The connection belongs to the calling thread.
    static HResult openDriven(std::shared_ptr<Connection>& connection);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    pa_context* context() const noexcept { return context_; }

    // Mainloop lock held: whether the context can still carry requests.
    bool ready() const noexcept;

    // Mainloop lock held: waits until `operation` ends and releases it. True when it ran to its
    // end, false when it could not start (null) or was cancelled because the connection broke.
    bool await(pa_operation* operation) noexcept;

    // Mainloop lock held: the result code for the context's last error, as a request that failed
    // with it should report it.
    HResult lastError() const noexcept;

    // Takes and releases the mainloop lock (nothing for a driven connection).
    void lock() const noexcept;
    void unlock() const noexcept;

    // Mainloop lock held: waits until a callback has news. Threaded: until one signals; driven:
    // one turn of the mainloop that waits for the server. Callers look at their state again after
    // every return.
    void wait() const noexcept;

    // Library callback: wakes the threads waiting in wait() (nothing for a driven connection,
    // whose callbacks run inside the wait).
    void signal() const noexcept;

    // Driven, owning thread: handles whatever the server has sent and sends whatever is queued,
    // without waiting, unless the last pump was less than a millisecond ago (news that fresh is
    // fresh enough for a loop that runs every few milliseconds). Nothing for a threaded
    // connection, whose thread does this by itself.
    void pump() const noexcept;

    // Driven, owning thread: pump() that always runs, for what must leave at once (a write, a
    // cork, a disconnect).
    void flush() const noexcept;

    // Driven, owning thread: one turn of the mainloop that waits at most `timeout` (none: without
    // limit) for the server or for wakeUp(). False when the wait failed.
    bool waitFor(std::optional<std::chrono::microseconds> timeout) const noexcept;

    // Driven, any thread: ends a waitFor in progress on the owning thread (or the next one).
    void wakeUp() const noexcept;

  private:
    Connection() = default;
    // Connects the context made on `api` and waits until it is ready.
    HResult connect(pa_mainloop_api* api);

    pa_threaded_mainloop* threaded_ = nullptr;  // the shared kind
    pa_mainloop* driven_ = nullptr;             // a thread's own kind
    pa_context* context_ = nullptr;
    mutable std::int64_t lastPump_ = 0;  // driven: monotonic ns of the last pump
};

// Holds the mainloop lock for a scope.
class MainloopLock {
  public:
    explicit MainloopLock(const Connection& connection) noexcept : connection_(connection) {
        connection_.lock();
    }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;
    ~MainloopLock() { connection_.unlock(); }

  private:
    const Connection& connection_;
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

// The calling thread's own driven connection, shared by the streams that thread opens: made on
// first use and made again once the server went away; it lives as long as something holds it.
HResult threadConnection(std::shared_ptr<Connection>& connection);

// The result code for a client-library error number (PA_ERR_*).
HResult resultForError(int error) noexcept;

// Library callback that wakes the threads waiting in Connection::wait; the user data is the
// Connection.
void signalConnection(void* connection) noexcept;

}  // namespace sound::platform::pulse
