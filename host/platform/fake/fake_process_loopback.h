#pragma once

// A scripted process-loopback capture for tests of the radar's capture thread. The test describes
// how each activation answers (refused call, no answer, a stop that races the completion, an
// abort, a missing client, a refused format), which calls of the stream fail, the packets that
// arrive at each stream wake-up, and what the output-channel query answers over time; it then
// reads back what the capture thread asked for.
//
// Time is a fake monotonic clock that moves only when a stream wake-up is delivered, by that
// wake-up's `advance`, so publication and query times are repeatable. With `stepped` the
// wake-ups are released by the test (allowWakeups), and waitingAt() tells when the capture thread
// has finished with a wake-up and waits for the next one.
//
// Threads: the test thread and the capture thread may call any member at the same time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/platform/process_loopback.h"

namespace sound::platform {

// One packet that the capture client hands out.
struct FakeLoopbackPacket {
    std::uint32_t frames = 0;
    std::vector<std::uint8_t> data;  // frames x block align bytes; empty: handed out as null
    bool silent = false;             // marked silent by the system

    // Interleaved 32-bit float samples (`channels` per frame).
    static FakeLoopbackPacket floats(const std::vector<float>& samples, std::uint32_t channels);
    // Interleaved 16-bit stereo samples.
    static FakeLoopbackPacket pcm16(const std::vector<std::int16_t>& samples);
};

// The packets that are waiting when the stream event fires once.
struct FakeWakeup {
    std::vector<FakeLoopbackPacket> packets;
    std::int64_t advance = 10'000'000;  // ns the clock moves when this wake-up is delivered (10 ms)
};

// How one activation attempt goes.
struct FakeActivationScript {
    enum class Answer {
        Completed,  // the completion arrives at once
        Never,      // no answer: the wait runs out at once (the limit is recorded)
        StopRace,   // the stop event is set together with the completion
        WaitFails,  // the wait itself fails
    };
    HResult activateResult = kOk;  // the call that starts the activation
    Answer answer = Answer::Completed;
    HResult result = kOk;            // the activation's result
    bool client = true;              // whether a client comes back
    HResult initialiseResult = kOk;  // e.g. kUnsupportedFormat: this attempt's format is refused
};

struct FakeLoopbackScript {
    bool stopEventFails = false;  // createStopEvent raises, as when the system has no event left
    HResult enterThreadResult = kOk;
    // Attempt i follows activations[i]; attempts beyond the list complete with a client that
    // accepts its format.
    std::vector<FakeActivationScript> activations;
    HResult setStreamEventResult = kOk;
    HResult openCaptureServiceResult = kOk;
    HResult startResult = kOk;
    HResult nextPacketSizeResult = kOk;  // every call after the first wake-up
    HResult getBufferResult = kOk;
    HResult releaseBufferResult = kOk;
    HResult createQueryResult = kOk;  // a failure: no output-channel query
    // Query i answers outputChannelAnswers[i] (the last one repeats; none: 0).
    std::vector<std::uint32_t> outputChannelAnswers;
    std::vector<FakeWakeup> wakeups;         // after the last one no stream event comes
    bool stepped = false;                    // wake-ups wait for allowWakeups
    std::int64_t startTime = 1'000'000'000;  // ns on the fake clock
};

// What the capture thread did, for the test to inspect.
struct FakeLoopbackLog {
    std::uint32_t enters = 0;
    std::uint32_t leaves = 0;
    std::vector<std::uint32_t> activatedProcesses;
    std::vector<std::chrono::milliseconds> activationTimeouts;
    std::vector<WaveFormatHeader> offeredFormats;  // initialise calls, in order
    std::uint32_t starts = 0;
    std::uint32_t stops = 0;
    std::uint32_t clientsReleased = 0;
    std::uint64_t releasedFrames = 0;
    std::vector<std::uint32_t> queriedProcesses;
};

class FakeProcessLoopback final : public ProcessLoopback {
  public:
    explicit FakeProcessLoopback(FakeLoopbackScript script);
    ~FakeProcessLoopback() override;

    std::shared_ptr<StopEvent> createStopEvent() override;
    HResult enterThread() override;
    void leaveThread() override;
    HResult activate(std::uint32_t processId,
                     std::unique_ptr<LoopbackActivation>& activation) override;
    HResult createOutputChannelQuery(std::unique_ptr<OutputChannelQuery>& query) override;
    std::int64_t nowNanoseconds() noexcept override;

    // Moves the fake clock on without any stream event (time passes while the game is silent).
    // Test thread.
    void advanceClock(std::int64_t nanoseconds) noexcept;
    // Releases wake-ups up to `count` in all (stepped scripts). Test thread.
    void allowWakeups(std::size_t count);
    // Wake-ups delivered so far while the capture thread waits for the next stream event;
    // -1 while it is not waiting there.
    std::int64_t waitingAt() const noexcept;
    FakeLoopbackLog log() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace sound::platform
