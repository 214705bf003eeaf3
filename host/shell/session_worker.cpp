#include "host/shell/session_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "host/base/wiped_bytes.h"

namespace sound {

using Clock = std::chrono::steady_clock;

struct SessionWorker::Job {
    std::uint64_t number = 0;
    Direction direction = Direction::kProtect;
    WipedBytes input;
    Clock::time_point deadline;
    // Requested by the watch thread when the limit passes while the platform call runs, and by
    // the destructor.
    std::stop_source stop;
    bool answered = false;  // guarded by Shared::mutex
};

struct SessionWorker::Shared {
    // The worker thread's alone once it runs.
    std::unique_ptr<platform::SessionProtection> protection;
    // Read-only after construction.
    PostTask post;
    std::weak_ptr<Waiting> waiting;
    std::chrono::milliseconds limit{};

    std::mutex mutex;
    std::condition_variable changed;         // any change below
    std::deque<std::shared_ptr<Job>> queue;  // mutex: not yet started, none answered
    std::shared_ptr<Job> running;            // mutex: in the platform call
    bool stopping = false;                   // mutex: the destructor has begun
    bool workerDone = false;                 // mutex: the worker thread has left its loop

    // Marks `job` answered and posts its outcome to the UI thread. Called with `mutex` held and
    // only while not stopping, so `post` is never called once the destructor has begun.
    void answer(Job& job, HResult result, WipedBytes bytes) {
        job.answered = true;
        // A shared holder: the posted task must be copyable, and whoever drops it wipes the bytes.
        auto outcome = std::make_shared<WipedBytes>(std::move(bytes));
        post([waiting = waiting, number = job.number, result, outcome] {
            const std::shared_ptr<Waiting> alive = waiting.lock();
            if (!alive) return;  // the worker is gone: nobody is waiting any more
            const auto entry = alive->answers.find(number);
            if (entry == alive->answers.end()) return;
            const Answer answer = std::move(entry->second);
            alive->answers.erase(entry);
            answer(result, outcome->bytes);
            outcome->wipe();
        });
    }
};

SessionWorker::SessionWorker(std::unique_ptr<platform::SessionProtection> protection, PostTask post,
                             std::chrono::milliseconds limit)
    : waiting_(std::make_shared<Waiting>()), shared_(std::make_shared<Shared>()) {
    shared_->protection = std::move(protection);
    shared_->post = std::move(post);
    shared_->waiting = waiting_;
    shared_->limit = limit;
    worker_ = std::thread(&SessionWorker::workerMain, shared_);
    watch_ = std::thread(&SessionWorker::watchMain, std::ref(*shared_));
}

SessionWorker::~SessionWorker() {
    std::shared_ptr<Job> running;
    std::deque<std::shared_ptr<Job>> dropped;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        running = shared_->running;
        dropped.swap(shared_->queue);
    }
    shared_->changed.notify_all();
    if (running) running->stop.request_stop();
    watch_.join();  // it never waits on anything but the mutex and its condition

    bool workerEnded = false;
    {
        std::unique_lock lock(shared_->mutex);
        workerEnded = shared_->changed.wait_for(lock, kSessionQuitWait,
                                                [this] { return shared_->workerDone; });
    }
    if (workerEnded) {
        worker_.join();
    } else {
        // A platform call that cannot be cancelled: it finishes on its own thread, which holds
        // what it uses, and its outcome is dropped. The process may end first.
        worker_.detach();
    }
    // `waiting_` goes with this object: each unanswered Answer is destroyed unrun.
}

void SessionWorker::run(Direction direction, std::span<const std::uint8_t> input, Answer answer) {
    auto job = std::make_shared<Job>();
    job->number = nextJob_++;
    job->direction = direction;
    job->input = WipedBytes(std::vector<std::uint8_t>(input.begin(), input.end()));
    job->deadline = Clock::now() + shared_->limit;
    waiting_->answers.emplace(job->number, std::move(answer));
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(job));
    }
    shared_->changed.notify_all();
}

void SessionWorker::workerMain(std::shared_ptr<Shared> shared) {
    std::unique_lock lock(shared->mutex);
    while (true) {
        shared->changed.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        if (shared->stopping) break;
        std::shared_ptr<Job> job = std::move(shared->queue.front());
        shared->queue.pop_front();
        shared->running = job;
        lock.unlock();

        WipedBytes output;
        const std::stop_token stop = job->stop.get_token();
        const HResult result =
            job->direction == Direction::kProtect
                ? shared->protection->protect(job->input.bytes, output.bytes, stop)
                : shared->protection->unprotect(job->input.bytes, output.bytes, stop);
        job->input.wipe();

        lock.lock();
        shared->running.reset();
        // A call the limit has answered, or one that ends after the destructor began, drops its
        // outcome here (wiped as `output` goes).
        if (!job->answered && !shared->stopping) shared->answer(*job, result, std::move(output));
    }
    shared->workerDone = true;
    shared->changed.notify_all();
}

void SessionWorker::watchMain(Shared& shared) {
    std::unique_lock lock(shared.mutex);
    while (!shared.stopping) {
        const Clock::time_point now = Clock::now();
        std::shared_ptr<Job> cancel;
        std::optional<Clock::time_point> next;
        if (shared.running && !shared.running->answered) {
            if (shared.running->deadline <= now) {
                shared.answer(*shared.running, kTimedOut, {});
                cancel = shared.running;
            } else {
                next = shared.running->deadline;
            }
        }
        // Deadlines follow call order, so the queue's front is its earliest.
        while (!shared.queue.empty() && shared.queue.front()->deadline <= now) {
            shared.answer(*shared.queue.front(), kTimedOut, {});
            shared.queue.pop_front();
        }
        if (!shared.queue.empty() && (!next || shared.queue.front()->deadline < *next))
            next = shared.queue.front()->deadline;

        if (cancel) {
            // Outside the lock: the platform's cancel may take locks of its own.
            lock.unlock();
            cancel->stop.request_stop();
            lock.lock();
        } else if (next) {
            shared.changed.wait_until(lock, *next);
        } else {
            shared.changed.wait(lock);
        }
    }
}

}  // namespace sound
