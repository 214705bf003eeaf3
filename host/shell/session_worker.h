#pragma once

// Runs the session protection calls away from the UI thread, so that a key store that does not
// answer (a keyring waiting on its unlock prompt, a Secret Service that hangs) never holds up the
// window. Calls run one at a time in call order; each is answered exactly once, on the UI thread:
// with the platform's outcome, or with kTimedOut once its time limit has passed since the call
// (its platform call is then cancelled where the platform can, and its late outcome is dropped).
//
// Threads and what each runs:
//   UI thread      the constructor, run(), the destructor, and every Answer (on a turn posted
//                  through `post`).
//   worker thread  the platform's protect/unprotect, one job at a time.
//   watch thread   waits for the earliest time limit; answers the expired calls and cancels the
//                  one in the platform.
// Shared state: the job queue, the running job, each job's `answered`, `stopping` and
// `workerDone` are guarded by one mutex (Shared in the .cpp), and `post` is called only under it,
// never after the destructor has begun. The answers waiting for their outcome live on the UI
// thread only. Every byte a job holds (its input, the platform's output, an outcome on its way)
// is wiped when it goes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "channel/event_loop_messenger.h"
#include "host/base/errors.h"
#include "host/platform/session_protection.h"

namespace sound {

// How long a session call may take before it is answered with kTimedOut.
inline constexpr std::chrono::milliseconds kSessionCallLimit = std::chrono::seconds(10);
// How long the destructor waits for a platform call it has cancelled (the UI thread waits on it).
inline constexpr std::chrono::milliseconds kSessionQuitWait = std::chrono::milliseconds(100);

class SessionWorker {
  public:
    enum class Direction { kProtect, kUnprotect };
    // One call's outcome on the UI thread: the platform's result (kTimedOut when the limit passed
    // first) and, on success, its bytes (valid during the call only; wiped afterwards).
    using Answer = std::function<void(HResult result, std::span<const std::uint8_t> bytes)>;

    // `post` runs a task on a later turn of the UI thread and may be called from any thread (the
    // programs' post functions are); `limit` is the time limit of each call.
    SessionWorker(std::unique_ptr<platform::SessionProtection> protection, PostTask post,
                  std::chrono::milliseconds limit = kSessionCallLimit);
    // Answers nothing more: queued calls and outcomes still on their way are dropped (their
    // Answers are destroyed unrun), the running platform call is cancelled and waited for up to
    // kSessionQuitWait. A platform call that does not end by then (one that cannot be cancelled)
    // is left to finish on its own: the worker thread is detached, keeps the platform object and
    // what it needs alive, and drops the outcome.
    ~SessionWorker();

    SessionWorker(const SessionWorker&) = delete;
    SessionWorker& operator=(const SessionWorker&) = delete;

    // Queues one call with its own copy of `input`; `answer` runs on a later turn of the UI thread,
    // never inside this call.
    void run(Direction direction, std::span<const std::uint8_t> input, Answer answer);

  private:
    struct Job;
    struct Shared;
    // The answers still waiting, by job number; the UI thread's own (posted turns reach it
    // through a weak pointer, so a turn that runs after the destructor finds nothing).
    struct Waiting {
        std::map<std::uint64_t, Answer> answers;
    };

    static void workerMain(std::shared_ptr<Shared> shared);
    static void watchMain(Shared& shared);

    std::shared_ptr<Waiting> waiting_;
    std::shared_ptr<Shared> shared_;
    std::uint64_t nextJob_ = 1;
    std::thread worker_;
    std::thread watch_;
};

}  // namespace sound
