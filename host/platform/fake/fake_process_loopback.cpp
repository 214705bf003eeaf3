#include "host/platform/fake/fake_process_loopback.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

namespace sound::platform {

struct FakeProcessLoopback::State {
    explicit State(FakeLoopbackScript s)
        : script(std::move(s)),
          allowed(script.stepped ? 0 : std::numeric_limits<std::size_t>::max()),
          clock(script.startTime) {}

    const FakeLoopbackScript script;
    // Made by createStopEvent before any capture thread starts, then only read.
    std::shared_ptr<PortableStopEvent> stop;

    std::atomic<std::size_t> allowed;
    std::atomic<std::size_t> delivered{0};
    std::atomic<std::int64_t> waitingAt{-1};
    std::atomic<std::int64_t> clock;

    mutable std::mutex mutex;            // never held while the stop event's lock is taken
    FakeLoopbackLog log;                 // guarded by mutex
    std::size_t activationAttempts = 0;  // guarded by mutex
    std::size_t queries = 0;             // guarded by mutex
};

namespace {

using State = FakeProcessLoopback::State;

// The activated client: hands out the scripted wake-ups and their packets.
class FakeLoopbackClient final : public LoopbackClient {
  public:
    FakeLoopbackClient(std::shared_ptr<State> state, HResult initialiseResult)
        : state_(std::move(state)), initialiseResult_(initialiseResult) {}
    ~FakeLoopbackClient() override {
        std::lock_guard lock(state_->mutex);
        ++state_->log.clientsReleased;
    }

    HResult initialise(const WaveFormatHeader& format) override {
        std::lock_guard lock(state_->mutex);
        state_->log.offeredFormats.push_back(format);
        return initialiseResult_;
    }
    HResult setStreamEvent() override { return state_->script.setStreamEventResult; }
    HResult openCaptureService() override { return state_->script.openCaptureServiceResult; }
    HResult start() override {
        if (failed(state_->script.startResult)) return state_->script.startResult;
        std::lock_guard lock(state_->mutex);
        ++state_->log.starts;
        return kOk;
    }
    HResult stop() override {
        std::lock_guard lock(state_->mutex);
        ++state_->log.stops;
        return kOk;
    }

    HResult nextPacketSize(std::uint32_t& frames) noexcept override {
        if (failed(state_->script.nextPacketSizeResult)) return state_->script.nextPacketSizeResult;
        const FakeLoopbackPacket* packet = current();
        frames = packet != nullptr ? packet->frames : 0;
        return kOk;
    }
    HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                      bool& silent) noexcept override {
        if (failed(state_->script.getBufferResult)) return state_->script.getBufferResult;
        const FakeLoopbackPacket* packet = current();
        if (packet == nullptr) return kFail;
        data = packet->data.empty() ? nullptr : packet->data.data();
        frames = packet->frames;
        silent = packet->silent;
        return kOk;
    }
    HResult releaseBuffer(std::uint32_t frames) noexcept override {
        if (failed(state_->script.releaseBufferResult)) return state_->script.releaseBufferResult;
        ++packet_;
        std::lock_guard lock(state_->mutex);
        state_->log.releasedFrames += frames;
        return kOk;
    }

    WaitOutcome waitForStream(StopEvent& stop) noexcept override {
        const std::vector<FakeWakeup>& wakeups = state_->script.wakeups;
        state_->waitingAt.store(static_cast<std::int64_t>(state_->delivered.load()));
        const WaitOutcome outcome = static_cast<PortableStopEvent&>(stop).waitUntil([&] {
            const std::size_t next = state_->delivered.load();
            if (next >= std::min(wakeups.size(), state_->allowed.load())) return false;
            // Not waiting any more before the count moves, so that a test that sees the new
            // count waiting knows the wake-up has been dealt with.
            state_->waitingAt.store(-1);
            state_->clock.fetch_add(wakeups[next].advance);
            wakeup_ = next;
            state_->delivered.store(next + 1);
            return true;
        });
        state_->waitingAt.store(-1);
        packet_ = 0;
        return outcome;
    }

  private:
    const FakeLoopbackPacket* current() const noexcept {
        if (state_->delivered.load() == 0) return nullptr;
        const auto& packets = state_->script.wakeups[wakeup_].packets;
        return packet_ < packets.size() ? &packets[packet_] : nullptr;
    }

    std::shared_ptr<State> state_;
    HResult initialiseResult_;
    std::size_t wakeup_ = 0;  // capture thread only
    std::size_t packet_ = 0;  // capture thread only
};

// One activation attempt as scripted.
class FakeActivation final : public LoopbackActivation {
  public:
    FakeActivation(std::shared_ptr<State> state, FakeActivationScript script)
        : state_(std::move(state)), script_(script) {}

    WaitOutcome waitForCompletion(StopEvent& stop, std::chrono::milliseconds timeout) override {
        {
            std::lock_guard lock(state_->mutex);
            state_->log.activationTimeouts.push_back(timeout);
        }
        auto& portable = static_cast<PortableStopEvent&>(stop);
        switch (script_.answer) {
            case FakeActivationScript::Answer::Never:
                // The time-out is recorded, not spent.
                return portable.waitUntil([] { return false; }, std::chrono::milliseconds{0});
            case FakeActivationScript::Answer::WaitFails:
                return WaitOutcome::Failed;
            case FakeActivationScript::Answer::Completed:
            case FakeActivationScript::Answer::StopRace:
                break;
        }
        return portable.waitUntil([] { return true; }, timeout);
    }

    HResult result(std::unique_ptr<LoopbackClient>& client) override {
        if (script_.client) {
            client = std::make_unique<FakeLoopbackClient>(state_, script_.initialiseResult);
        }
        return script_.result;
    }

  private:
    std::shared_ptr<State> state_;
    FakeActivationScript script_;
};

class FakeOutputChannelQuery final : public OutputChannelQuery {
  public:
    explicit FakeOutputChannelQuery(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::uint32_t queryGameOutputChannels(std::uint32_t processId) override {
        std::lock_guard lock(state_->mutex);
        state_->log.queriedProcesses.push_back(processId);
        const auto& answers = state_->script.outputChannelAnswers;
        const std::size_t index = state_->queries++;
        if (answers.empty()) return 0;
        return answers[std::min(index, answers.size() - 1)];
    }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace

FakeLoopbackPacket FakeLoopbackPacket::floats(const std::vector<float>& samples,
                                              std::uint32_t channels) {
    FakeLoopbackPacket packet;
    packet.frames = static_cast<std::uint32_t>(samples.size() / channels);
    packet.data.resize(samples.size() * sizeof(float));
    std::memcpy(packet.data.data(), samples.data(), packet.data.size());
    return packet;
}

FakeLoopbackPacket FakeLoopbackPacket::pcm16(const std::vector<std::int16_t>& samples) {
    FakeLoopbackPacket packet;
    packet.frames = static_cast<std::uint32_t>(samples.size() / 2);
    packet.data.resize(samples.size() * sizeof(std::int16_t));
    std::memcpy(packet.data.data(), samples.data(), packet.data.size());
    return packet;
}

FakeProcessLoopback::FakeProcessLoopback(FakeLoopbackScript script)
    : state_(std::make_shared<State>(std::move(script))) {}

FakeProcessLoopback::~FakeProcessLoopback() = default;

std::shared_ptr<StopEvent> FakeProcessLoopback::createStopEvent() {
    if (state_->script.stopEventFails) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "Radar stop event");
    }
    state_->stop = std::make_shared<PortableStopEvent>();
    return state_->stop;
}

HResult FakeProcessLoopback::enterThread() {
    std::lock_guard lock(state_->mutex);
    ++state_->log.enters;
    return state_->script.enterThreadResult;
}

void FakeProcessLoopback::leaveThread() {
    std::lock_guard lock(state_->mutex);
    ++state_->log.leaves;
}

HResult FakeProcessLoopback::activate(std::uint32_t processId,
                                      std::unique_ptr<LoopbackActivation>& activation) {
    FakeActivationScript attempt;
    {
        std::lock_guard lock(state_->mutex);
        state_->log.activatedProcesses.push_back(processId);
        const std::size_t index = state_->activationAttempts++;
        if (index < state_->script.activations.size()) attempt = state_->script.activations[index];
    }
    if (failed(attempt.activateResult)) return attempt.activateResult;
    if (attempt.answer == FakeActivationScript::Answer::StopRace) state_->stop->set();
    activation = std::make_unique<FakeActivation>(state_, attempt);
    return kOk;
}

HResult FakeProcessLoopback::createOutputChannelQuery(std::unique_ptr<OutputChannelQuery>& query) {
    if (failed(state_->script.createQueryResult)) return state_->script.createQueryResult;
    query = std::make_unique<FakeOutputChannelQuery>(state_);
    return kOk;
}

void FakeProcessLoopback::advanceClock(std::int64_t nanoseconds) noexcept {
    state_->clock.fetch_add(nanoseconds);
}

std::int64_t FakeProcessLoopback::nowNanoseconds() noexcept {
    return state_->clock.load();
}

void FakeProcessLoopback::allowWakeups(std::size_t count) {
    state_->allowed.store(count);
    if (state_->stop) state_->stop->notify();
}

std::int64_t FakeProcessLoopback::waitingAt() const noexcept {
    return state_->waitingAt.load();
}

FakeLoopbackLog FakeProcessLoopback::log() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

}  // namespace sound::platform
