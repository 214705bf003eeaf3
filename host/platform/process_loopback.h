#pragma once

// What the radar's capture thread needs from the operating system to capture one process's own
// audio: an asynchronous loopback activation for a process id, a shared-mode event-driven capture
// stream on the activated client, the stop event that ends the thread, a monotonic clock and the
// channel count of the game's output device. The operations mirror the Windows calls one for one
// (ActivateAudioInterfaceAsync on the process-loopback device, IAudioClient, IAudioCaptureClient,
// WaitForMultipleObjects) and return result codes with the Windows meanings. Implementations:
// Windows, Linux, a scripted fake and a replay of a WAV file.
//
// Waits: every wait names the stop event first, so that when the stop event and the other event
// are both set the stop wins. On Windows the stop event wraps a manual-reset event handle and a
// wait is WaitForMultipleObjects over {stop, other}; elsewhere the stop event is a
// PortableStopEvent and a wait is its waitUntil with the other event as a predicate.
//
// Threads: the ProcessLoopback is shared by the control thread (createStopEvent) and the capture
// thread (everything else); the activation, client and output query belong to the capture thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "host/base/errors.h"
#include "host/base/formats.h"

namespace sound::platform {

// A manual-reset event that asks the capture thread to end. Any thread may set, reset or test it.
class StopEvent {
  public:
    virtual ~StopEvent() = default;
    virtual void set() noexcept = 0;
    virtual void reset() noexcept = 0;
    // Tests the event without waiting.
    virtual bool isSet() const noexcept = 0;
};

// How a wait for "stop or another event" ended.
enum class WaitOutcome {
    Stop,       // the stop event was set (also when the other event was set too)
    Signalled,  // the other event (activation completed, stream event) was set
    TimedOut,
    Failed,
};

// The stop event on a mutex and a condition variable, for the platforms that have no waitable
// handles. The other event of a wait is any state that its setter changes and then announces with
// notify(), so one condition variable serves both.
class PortableStopEvent final : public StopEvent {
  public:
    void set() noexcept override {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void reset() noexcept override {
        std::lock_guard lock(mutex_);
        set_ = false;
    }
    bool isSet() const noexcept override {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // Wakes waiters to look at their other event again; call after changing that event's state.
    void notify() noexcept {
        // Taking the lock orders the change before a waiter's next look, so no wake-up is lost.
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

    // Waits until the stop event is set or `signalled()` answers true, at most `timeout` (none:
    // without limit). The stop event is looked at first. `signalled` runs under the event's lock
    // and may consume the other event (auto-reset).
    template <typename Signalled>
    WaitOutcome waitUntil(Signalled signalled,
                          std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        std::unique_lock lock(mutex_);
        WaitOutcome outcome = WaitOutcome::TimedOut;
        const auto ready = [&] {
            if (set_) {
                outcome = WaitOutcome::Stop;
                return true;
            }
            if (signalled()) {
                outcome = WaitOutcome::Signalled;
                return true;
            }
            return false;
        };
        if (timeout) {
            changed_.wait_for(lock, *timeout, ready);
        } else {
            changed_.wait(lock, ready);
        }
        return outcome;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;  // guarded by mutex_
};

// The activated audio client of a process-loopback capture (IAudioClient with its
// IAudioCaptureClient service and its stream event). Capture thread only; releasing it stops
// nothing by itself (stop() first), but releases the service, the event and the client.
class LoopbackClient {
  public:
    virtual ~LoopbackClient() = default;
    // Shared mode with loopback, event callback and automatic PCM conversion, buffer duration 0,
    // periodicity 0, no session: refused formats answer a failure code.
    virtual HResult initialise(const WaveFormatHeader& format) = 0;
    // Creates the auto-reset stream event (its failure is the system error as a result code) and
    // hands it to the client (SetEventHandle).
    virtual HResult setStreamEvent() = 0;
    // Obtains the capture service (GetService of IAudioCaptureClient).
    virtual HResult openCaptureService() = 0;
    virtual HResult start() = 0;
    virtual HResult stop() = 0;
    // Frames in the next packet; 0 when none is waiting.
    virtual HResult nextPacketSize(std::uint32_t& frames) noexcept = 0;
    // The next packet: interleaved samples in the initialised format (valid until releaseBuffer;
    // null for some silent packets), its frame count and whether the system marked it silent.
    virtual HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                              bool& silent) noexcept = 0;
    virtual HResult releaseBuffer(std::uint32_t frames) noexcept = 0;
    // Waits without limit for the stop event or the stream event (stop first).
    virtual WaitOutcome waitForStream(StopEvent& stop) noexcept = 0;
};

// One asynchronous activation of the process-loopback device (ActivateAudioInterfaceAsync with
// its completion handler). The completion arrives on a system thread, which only stores the result
// and sets the completed event. Capture thread only.
class LoopbackActivation {
  public:
    virtual ~LoopbackActivation() = default;
    // Waits at most `timeout` for the stop event or the completed event (stop first).
    virtual WaitOutcome waitForCompletion(StopEvent& stop, std::chrono::milliseconds timeout) = 0;
    // After completion: the activation result (E_FAIL until the system answered) and the client
    // when the activation succeeded.
    virtual HResult result(std::unique_ptr<LoopbackClient>& client) = 0;
};

// The channel count of the game's output device (the device enumerator with its endpoints and
// audio sessions). Capture thread only.
class OutputChannelQuery {
  public:
    virtual ~OutputChannelQuery() = default;
    // The largest mix-format channel count among the active render endpoints on which the process
    // has an active session of its own; 0 when none is found. Errors only skip an endpoint.
    virtual std::uint32_t queryGameOutputChannels(std::uint32_t processId) = 0;
};

// Entry point of one platform's process-loopback capture.
class ProcessLoopback {
  public:
    virtual ~ProcessLoopback() = default;
    // A new stop event, not set. Control thread; created once per RadarCapture.
    virtual std::shared_ptr<StopEvent> createStopEvent() = 0;
    // Prepares the capture thread (on Windows, COM in the multithreaded apartment); a thread that
    // entered leaves before it ends.
    virtual HResult enterThread() = 0;
    virtual void leaveThread() = 0;
    // Starts an activation that captures `processId` and its child processes. A failure code means
    // no activation was started; E_OUTOFMEMORY when the completion object cannot be made.
    virtual HResult activate(std::uint32_t processId,
                             std::unique_ptr<LoopbackActivation>& activation) = 0;
    // The device enumerator behind the output-channel query; a failure only disables the query.
    virtual HResult createOutputChannelQuery(std::unique_ptr<OutputChannelQuery>& query) = 0;
    // The monotonic clock in nanoseconds. Capture thread.
    virtual std::int64_t nowNanoseconds() noexcept = 0;
};

// This platform's process-loopback capture; the one place that chooses it.
std::unique_ptr<ProcessLoopback> createProcessLoopback();

}  // namespace sound::platform
