/*
 * Scripted, in-memory audio services for tests, kept in one State behind a single mutex and shared
 * through shared_ptr by every enumerator, collection, endpoint, property store, client and service
 * handed out. Endpoints, collections and property stores hold only ids and look up their record on
 * each call, so script edits and invalidation take effect at once. Each activateAudioClient
 * creates a FakeClientCore and appends a FakeClientLog at the index the core keeps; the client and
 * its capture or render service share that core. Playback advances only in currentPadding, which
 * drains queued frames and can be held at a gate so a test can step the engine loop one pass at a
 * time. A client must be initialised before bufferSize, start or its services work, and each
 * service's getBuffer must come before its releaseBuffer.
 */
#include "host/platform/fake/fake_audio_system.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

namespace sound::platform {

namespace {

// Durations passed to initialise are in 100 ns units; buffer durations are converted to frames at
// this rate.
constexpr std::int64_t kHundredNsPerSecond = 10'000'000;
// Sizes of the defaults table, indexed by the DeviceRole and DataFlow enum values.
constexpr std::size_t kRoleCount = 3;
constexpr std::size_t kFlowCount = 2;

}  // namespace

// An endpoint as scripted, with its unplug state.
struct FakeEndpointRecord {
    FakeEndpointScript script;
    // Set by invalidate or by the countdown below. A gone endpoint refuses activation, initialise,
    // start and stream calls, but id, state, flow and property reads still answer, because they
    // only check that the record exists.
    bool gone = false;
    // When set, the number of counted stream calls that still succeed before the endpoint becomes
    // gone; streamCallFails counts it down.
    std::optional<std::uint64_t> callsBeforeGone;
};

// One audio client's own state; shared by the client and the services it hands out.
struct FakeClientCore {
    std::u16string endpointId;
    // Position of this client's log in State::logs; it stays valid because logs are only appended.
    std::size_t logIndex = 0;
    bool initialised = false;
    bool started = false;
    std::uint32_t bufferFrames = 0;
    std::uint32_t blockAlign = 0;
    // A single buffer of bufferFrames * blockAlign bytes. Every render getBuffer returns its
    // start, so record reads the written samples from offset 0.
    std::vector<std::uint8_t> renderBuffer;
    std::uint32_t pendingRender = 0;  // frames handed out by the last render getBuffer
    // Copied from the script at activation, so later script edits do not reach an existing client.
    std::vector<FakePacket> packets;
    bool repeatPackets = false;
    // How many packets nextPacketSize reports before it reads empty once; packetsThisPass counts
    // the packets released in the current pass.
    std::uint32_t packetsPerPass = 1;
    std::size_t nextPacket = 0;
    std::uint32_t packetsThisPass = 0;
    // True between a capture getBuffer and its releaseBuffer; a second getBuffer while it is set
    // returns kOutOfOrder.
    bool packetHeld = false;
};

// Everything the fake systems and their objects share; the one mutex guards every field.
struct FakeAudioSystem::State {
    mutable std::mutex mutex;
    std::condition_variable gate;  // signals padding calls arriving and permissions given

    std::vector<FakeEndpointRecord> endpoints;
    // Endpoint ids indexed [flow][role]; defaultEndpoint treats an empty id, or an id with no
    // record, as no default.
    std::array<std::array<std::u16string, kRoleCount>, kFlowCount> defaults;
    // Injected results: when one of these is a failure, the matching call returns it instead of
    // doing its work.
    HResult enterResult = kOk;
    HResult enumeratorResult = kOk;
    HResult enumerateResult = kOk;
    HResult countResult = kOk;
    HResult policyResult = kOk;
    std::array<HResult, kRoleCount> setDefaultResults{};
    std::vector<FakePolicyCall> policyCalls;
    std::vector<FakeClientLog> logs;
    // Cap on the frames each client keeps in log.rendered.
    std::uint64_t recordLimit = 48000;  // frames: one second at 48 kHz

    // holdPasses sets allowedCalls to the calls seen so far, so the next padding call blocks;
    // stepPasses raises the limit and releasePasses clears holding.
    bool holding = false;
    std::uint64_t paddingCalls = 0;  // padding calls that have arrived, all clients together
    std::uint64_t allowedCalls = 0;  // while holding, calls up to this number may pass
    std::uint32_t entered = 0;
    std::uint32_t left = 0;

    // Linear search on the scripted id; with duplicate ids the first record wins. The pointer
    // refers into the endpoints vector, which addEndpoint can reallocate, so it is only used under
    // the lock within one call.
    FakeEndpointRecord* find(const std::u16string& id) {
        for (FakeEndpointRecord& record : endpoints) {
            if (record.script.id == id) return &record;
        }
        return nullptr;
    }

    // Caller holds the lock. Counts one stream call and tells whether the device is gone.
    bool streamCallFails(const std::u16string& id) {
        FakeEndpointRecord* record = find(id);
        if (record == nullptr || record->gone) return true;
        if (record->callsBeforeGone) {
            if (*record->callsBeforeGone == 0) {
                record->gone = true;
                return true;
            }
            --*record->callsBeforeGone;
        }
        return false;
    }

    // Caller holds the lock.
    bool isGone(const std::u16string& id) {
        // Unlike streamCallFails, this consumes no countdown, so only nextPacketSize and
        // currentPadding use up the calls.
        FakeEndpointRecord* record = find(id);
        return record == nullptr || record->gone;
    }
};

namespace {

using State = FakeAudioSystem::State;

// Hands out the client's scripted packets, a pass at a time.
class FakeCaptureService final : public CaptureService {
  public:
    FakeCaptureService(std::shared_ptr<State> state, std::shared_ptr<FakeClientCore> core)
        : state_(std::move(state)), core_(std::move(core)) {}

    // This is a counted stream call. Before start it always reports 0 frames. With five packets
    // and packetsPerPass 2, after each release it reports p0, p1, then 0 once, then p2, p3, 0, p4,
    // and then 0 on every call unless repeatPackets wraps back to p0.
    HResult nextPacketSize(std::uint32_t& frames) override {
        std::lock_guard lock(state_->mutex);
        frames = 0;
        if (state_->streamCallFails(core_->endpointId)) return kDeviceInvalidated;
        if (!core_->started) return kOk;
        FakeClientCore& core = *core_;
        // Wrapping happens only here, so getBuffer reaches the first packet again only after this
        // call has been made.
        if (core.nextPacket >= core.packets.size() && core.repeatPackets) core.nextPacket = 0;
        if (core.packetsThisPass >= core.packetsPerPass || core.nextPacket >= core.packets.size()) {
            // The queue reads empty once; the next call begins a new pass.
            core.packetsThisPass = 0;
            return kOk;
        }
        frames = core.packets[core.nextPacket].frames;
        return kOk;
    }

    // Checks neither started nor the pass limit: it hands out the next packet whenever one
    // remains. The data points into the core's own packet copy.
    HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                      std::uint32_t& flags) override {
        std::lock_guard lock(state_->mutex);
        data = nullptr;
        frames = 0;
        flags = 0;
        if (state_->isGone(core_->endpointId)) return kDeviceInvalidated;
        FakeClientCore& core = *core_;
        if (core.packetHeld) return kOutOfOrder;
        // The script is used up and has not been wrapped by nextPacketSize.
        if (core.nextPacket >= core.packets.size()) return kBufferEmpty;
        const FakePacket& packet = core.packets[core.nextPacket];
        data = packet.data.data();
        frames = packet.frames;
        flags = packet.silent ? kBufferFlagSilent : 0;
        core.packetHeld = true;
        return kOk;
    }

    // The release must cover the whole held packet; any other count returns kInvalidArg and leaves
    // the packet held.
    HResult releaseBuffer(std::uint32_t frames) override {
        std::lock_guard lock(state_->mutex);
        if (state_->isGone(core_->endpointId)) return kDeviceInvalidated;
        FakeClientCore& core = *core_;
        if (!core.packetHeld) return kOutOfOrder;
        if (frames != core.packets[core.nextPacket].frames) return kInvalidArg;
        core.packetHeld = false;
        ++core.nextPacket;
        ++core.packetsThisPass;
        state_->logs[core.logIndex].capturedFrames += frames;
        return kOk;
    }

  private:
    std::shared_ptr<State> state_;
    std::shared_ptr<FakeClientCore> core_;
};

// Takes rendered frames into the client's queue and log.
class FakeRenderService final : public RenderService {
  public:
    FakeRenderService(std::shared_ptr<State> state, std::shared_ptr<FakeClientCore> core)
        : state_(std::move(state)), core_(std::move(core)) {}

    // The free space is bufferFrames minus the frames still queued (written but not yet drained by
    // currentPadding). For example, with 480 frames of buffer and 300 queued, up to 180 may be
    // requested and 181 returns kBufferTooLarge. Because every write is bounded this way, the
    // queue never exceeds bufferFrames.
    HResult getBuffer(std::uint32_t frames, std::uint8_t*& data) override {
        std::lock_guard lock(state_->mutex);
        data = nullptr;
        if (state_->isGone(core_->endpointId)) return kDeviceInvalidated;
        FakeClientCore& core = *core_;
        const FakeClientLog& log = state_->logs[core.logIndex];
        if (frames > core.bufferFrames - log.queuedFrames) return kBufferTooLarge;
        // Remembered so that releaseBuffer cannot commit more frames than were handed out.
        core.pendingRender = frames;
        data = core.renderBuffer.data();
        return kOk;
    }

    HResult releaseBuffer(std::uint32_t frames, std::uint32_t flags) override {
        std::lock_guard lock(state_->mutex);
        if (state_->isGone(core_->endpointId)) return kDeviceInvalidated;
        FakeClientCore& core = *core_;
        if (frames > core.pendingRender) return kInvalidArg;
        core.pendingRender = 0;
        FakeClientLog& log = state_->logs[core.logIndex];
        // The first non-empty write records its size and the number of padding calls that came
        // before it, which shows whether the stream was filled before polling began.
        if (log.renderedFrames == 0 && frames > 0) {
            log.firstWriteFrames = frames;
            log.paddingCallsAtFirstWrite = log.paddingCalls;
        }
        // Frames written while stopped are counted apart but are still queued, and are not drained
        // until start.
        if (!core.started) log.framesWrittenBeforeStart += frames;
        log.renderedFrames += frames;
        log.queuedFrames += frames;
        record(log, core, frames, (flags & kBufferFlagSilent) != 0);
        return kOk;
    }

  private:
    // Keeps the first frames of the stream as floats (zeros for a format that is not float).
    void record(FakeClientLog& log, const FakeClientCore& core, std::uint32_t frames, bool silent) {
        const std::uint32_t channels = log.format.channels;
        if (channels == 0) return;
        const std::uint64_t kept = log.rendered.size() / channels;
        const std::uint64_t take = std::min<std::uint64_t>(
            frames, state_->recordLimit > kept ? state_->recordLimit - kept : 0);
        const bool isFloat = log.format.bitsPerSample == 32 && !silent;
        for (std::uint64_t i = 0; i < take * channels; ++i) {
            float sample = 0.0f;
            if (isFloat) std::memcpy(&sample, core.renderBuffer.data() + i * sizeof(float), 4);
            log.rendered.push_back(sample);
        }
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<FakeClientCore> core_;
};

// A shared-mode stream whose padding call plays queued frames and waits at the pass gate.
class FakeAudioClient final : public AudioClient {
  public:
    FakeAudioClient(std::shared_ptr<State> state, std::shared_ptr<FakeClientCore> core)
        : state_(std::move(state)), core_(std::move(core)) {}

    // Checks only that the endpoint exists, not whether it is gone.
    HResult mixFormat(WaveFormatHeader& format) override {
        std::lock_guard lock(state_->mutex);
        const FakeEndpointRecord* record = state_->find(core_->endpointId);
        if (record == nullptr) return kDeviceInvalidated;
        if (failed(record->script.mixFormatResult)) return record->script.mixFormatResult;
        format = record->script.mixFormat;
        return kOk;
    }

    // The checks run in order: gone, already initialised, scripted failure, loopback on a capture
    // endpoint, then an empty format. The format passed in, not the scripted mix format, sets
    // blockAlign and the log.
    HResult initialise(std::uint32_t streamFlags, std::int64_t bufferDuration,
                       std::int64_t periodicity, const WaveFormatHeader& format) override {
        std::lock_guard lock(state_->mutex);
        FakeClientCore& core = *core_;
        const FakeEndpointRecord* record = state_->find(core.endpointId);
        if (record == nullptr || record->gone) return kDeviceInvalidated;
        if (core.initialised) return kAlreadyInitialised;
        if (failed(record->script.initialiseResult)) return record->script.initialiseResult;
        // Loopback exists only on playback endpoints.
        if ((streamFlags & kStreamFlagLoopback) != 0 && record->script.flow != DataFlow::Render) {
            return kWrongEndpointType;
        }
        if (format.channels == 0 || format.samplesPerSec == 0) return kUnsupportedFormat;
        core.initialised = true;
        core.blockAlign = static_cast<std::uint32_t>(format.channels) * format.bitsPerSample / 8;
        // Rounds up. For example, 200000 (20 ms) at 48000 Hz gives 960 frames, and a duration of 1
        // gives 1 frame.
        core.bufferFrames = static_cast<std::uint32_t>(
            (bufferDuration * format.samplesPerSec + kHundredNsPerSecond - 1) /
            kHundredNsPerSecond);
        core.renderBuffer.assign(static_cast<std::size_t>(core.bufferFrames) * core.blockAlign, 0);
        FakeClientLog& log = state_->logs[core.logIndex];
        log.initialised = true;
        log.streamFlags = streamFlags;
        log.bufferDuration = bufferDuration;
        log.periodicity = periodicity;
        log.format = format;
        return kOk;
    }

    HResult bufferSize(std::uint32_t& frames) override {
        std::lock_guard lock(state_->mutex);
        frames = 0;
        if (!core_->initialised) return kNotInitialised;
        frames = core_->bufferFrames;
        return kOk;
    }

    // Each call takes a sequence number across all clients, wakes waitForHeldPass, and blocks
    // while holding until its number is allowed. Only after that does it check initialisation and
    // the countdown, so a call on an uninitialised client still counts and waits.
    HResult currentPadding(std::uint32_t& frames) override {
        std::unique_lock lock(state_->mutex);
        frames = 0;
        State& state = *state_;
        const std::uint64_t call = ++state.paddingCalls;
        state.gate.notify_all();
        state.gate.wait(lock, [&] { return !state.holding || call <= state.allowedCalls; });
        FakeClientCore& core = *core_;
        if (!core.initialised) return kNotInitialised;
        if (state.streamCallFails(core.endpointId)) return kDeviceInvalidated;
        FakeClientLog& log = state.logs[core.logIndex];
        ++log.paddingCalls;
        // Only a started client drains. For example, with 960 queued and framesPerPaddingCall 480,
        // successive calls report 480, 0, 0.
        if (core.started) {
            const FakeEndpointRecord* record = state.find(core.endpointId);
            log.queuedFrames -= std::min(log.queuedFrames, record->script.framesPerPaddingCall);
        }
        frames = log.queuedFrames;
        return kOk;
    }

    HResult start() override {
        std::lock_guard lock(state_->mutex);
        FakeClientCore& core = *core_;
        if (!core.initialised) return kNotInitialised;
        const FakeEndpointRecord* record = state_->find(core.endpointId);
        if (record == nullptr || record->gone) return kDeviceInvalidated;
        // The scripted failure is checked before kNotStopped, so it also hides a second start.
        if (failed(record->script.startResult)) return record->script.startResult;
        if (core.started) return kNotStopped;
        core.started = true;
        ++state_->logs[core.logIndex].starts;
        return kOk;
    }

    HResult stop() override {
        std::lock_guard lock(state_->mutex);
        FakeClientCore& core = *core_;
        if (!core.initialised) return kNotInitialised;
        // Counts every stop on an initialised client, including one that returns kFalse because
        // the client was not running.
        ++state_->logs[core.logIndex].stops;
        if (!core.started) return kFalse;
        core.started = false;
        return kOk;
    }

    HResult captureService(std::unique_ptr<CaptureService>& service) override {
        std::lock_guard lock(state_->mutex);
        FakeClientCore& core = *core_;
        if (!core.initialised) return kNotInitialised;
        const FakeEndpointRecord* record = state_->find(core.endpointId);
        if (record == nullptr) return kDeviceInvalidated;
        FakeClientLog& log = state_->logs[core.logIndex];
        // A playback endpoint can be captured only in loopback.
        if (record->script.flow == DataFlow::Render &&
            (log.streamFlags & kStreamFlagLoopback) == 0) {
            return kWrongEndpointType;
        }
        log.captureService = true;
        service = std::make_unique<FakeCaptureService>(state_, core_);
        return kOk;
    }

    HResult renderService(std::unique_ptr<RenderService>& service) override {
        std::lock_guard lock(state_->mutex);
        FakeClientCore& core = *core_;
        if (!core.initialised) return kNotInitialised;
        const FakeEndpointRecord* record = state_->find(core.endpointId);
        if (record == nullptr) return kDeviceInvalidated;
        if (record->script.flow != DataFlow::Render) return kWrongEndpointType;
        state_->logs[core.logIndex].renderService = true;
        service = std::make_unique<FakeRenderService>(state_, core_);
        return kOk;
    }

  private:
    std::shared_ptr<State> state_;
    std::shared_ptr<FakeClientCore> core_;
};

// The scripted friendly name and form factor.
class FakePropertyStore final : public PropertyStore {
  public:
    FakePropertyStore(std::shared_ptr<State> state, std::u16string id)
        : state_(std::move(state)), id_(std::move(id)) {}

    // Like formFactor, this reads the live script and ignores gone; a scripted propertyReadResult
    // failure fails both reads.
    HResult friendlyName(std::optional<std::u16string>& name) override {
        std::lock_guard lock(state_->mutex);
        name.reset();
        const FakeEndpointRecord* record = state_->find(id_);
        if (record == nullptr) return kNotFound;
        if (failed(record->script.propertyReadResult)) return record->script.propertyReadResult;
        name = record->script.name;
        return kOk;
    }

    HResult formFactor(std::optional<std::uint32_t>& form) override {
        std::lock_guard lock(state_->mutex);
        form.reset();
        const FakeEndpointRecord* record = state_->find(id_);
        if (record == nullptr) return kNotFound;
        if (failed(record->script.propertyReadResult)) return record->script.propertyReadResult;
        form = record->script.formFactor;
        return kOk;
    }

  private:
    std::shared_ptr<State> state_;
    std::u16string id_;
};

// An endpoint looked up by id on every call, so that script changes show at once.
class FakeEndpoint final : public Endpoint {
  public:
    FakeEndpoint(std::shared_ptr<State> state, std::u16string id)
        : state_(std::move(state)), id_(std::move(id)) {}

    HResult id(std::u16string& id) override {
        std::lock_guard lock(state_->mutex);
        const FakeEndpointRecord* record = state_->find(id_);
        if (record == nullptr) return kNotFound;
        if (failed(record->script.idResult)) return record->script.idResult;
        id = id_;
        return kOk;
    }

    HResult state(std::uint32_t& state) override {
        std::lock_guard lock(state_->mutex);
        const FakeEndpointRecord* record = state_->find(id_);
        if (record == nullptr) return kNotFound;
        if (failed(record->script.stateResult)) return record->script.stateResult;
        state = record->script.state;
        return kOk;
    }

    HResult dataFlow(DataFlow& flow) override {
        std::lock_guard lock(state_->mutex);
        const FakeEndpointRecord* record = state_->find(id_);
        if (record == nullptr) return kNotFound;
        if (failed(record->script.flowResult)) return record->script.flowResult;
        flow = record->script.flow;
        return kOk;
    }

    HResult openPropertyStore(std::unique_ptr<PropertyStore>& store) override {
        std::lock_guard lock(state_->mutex);
        const FakeEndpointRecord* record = state_->find(id_);
        if (record == nullptr) return kNotFound;
        if (failed(record->script.propertyStoreResult)) return record->script.propertyStoreResult;
        store = std::make_unique<FakePropertyStore>(state_, id_);
        return kOk;
    }

    // The core copies the script's packets and pass settings, and the log is pushed only after
    // logIndex is set from the current size, so the index matches the new entry.
    HResult activateAudioClient(std::unique_ptr<AudioClient>& client) override {
        std::lock_guard lock(state_->mutex);
        const FakeEndpointRecord* record = state_->find(id_);
        if (record == nullptr || record->gone) return kDeviceInvalidated;
        if (failed(record->script.activateResult)) return record->script.activateResult;
        auto core = std::make_shared<FakeClientCore>();
        core->endpointId = id_;
        core->logIndex = state_->logs.size();
        core->packets = record->script.packets;
        core->repeatPackets = record->script.repeatPackets;
        core->packetsPerPass = record->script.packetsPerPass;
        const std::uint32_t blockAlign = record->script.mixFormat.blockAlign;
        // Packets scripted without bytes get zeroed data sized from the script's mix format, so
        // getBuffer always returns frames * blockAlign bytes.
        for (FakePacket& packet : core->packets) {
            if (packet.data.empty()) {
                packet.data.assign(static_cast<std::size_t>(packet.frames) * blockAlign, 0);
            }
        }
        FakeClientLog log;
        log.endpointId = id_;
        state_->logs.push_back(std::move(log));
        client = std::make_unique<FakeAudioClient>(state_, std::move(core));
        return kOk;
    }

  private:
    std::shared_ptr<State> state_;
    std::u16string id_;
};

// The endpoints as they were when the enumeration was made.
class FakeCollection final : public EndpointCollection {
  public:
    // The ids are fixed when the enumeration is made, but item looks up each record live, so it
    // sees the current script results.
    FakeCollection(std::shared_ptr<State> state, std::vector<std::u16string> ids)
        : state_(std::move(state)), ids_(std::move(ids)) {}

    HResult count(std::uint32_t& count) override {
        std::lock_guard lock(state_->mutex);
        if (failed(state_->countResult)) return state_->countResult;
        count = static_cast<std::uint32_t>(ids_.size());
        return kOk;
    }

    HResult item(std::uint32_t index, std::unique_ptr<Endpoint>& endpoint) override {
        std::lock_guard lock(state_->mutex);
        if (index >= ids_.size()) return kInvalidArg;
        const FakeEndpointRecord* record = state_->find(ids_[index]);
        if (record == nullptr) return kNotFound;
        if (failed(record->script.itemResult)) return record->script.itemResult;
        endpoint = std::make_unique<FakeEndpoint>(state_, ids_[index]);
        return kOk;
    }

  private:
    std::shared_ptr<State> state_;
    std::vector<std::u16string> ids_;
};

// Endpoints by id, by default role, or all of them.
class FakeEnumerator final : public DeviceEnumerator {
  public:
    explicit FakeEnumerator(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Ids in the order the endpoints were added.
    HResult enumerateEndpoints(std::unique_ptr<EndpointCollection>& endpoints) override {
        std::lock_guard lock(state_->mutex);
        if (failed(state_->enumerateResult)) return state_->enumerateResult;
        std::vector<std::u16string> ids;
        for (const FakeEndpointRecord& record : state_->endpoints)
            ids.push_back(record.script.id);
        endpoints = std::make_unique<FakeCollection>(state_, std::move(ids));
        return kOk;
    }

    HResult defaultEndpoint(DataFlow flow, DeviceRole role,
                            std::unique_ptr<Endpoint>& endpoint) override {
        std::lock_guard lock(state_->mutex);
        const std::u16string& id =
            state_->defaults[static_cast<std::size_t>(flow)][static_cast<std::size_t>(role)];
        if (id.empty() || state_->find(id) == nullptr) return kNotFound;
        endpoint = std::make_unique<FakeEndpoint>(state_, id);
        return kOk;
    }

    HResult endpoint(const std::u16string& id, std::unique_ptr<Endpoint>& endpoint) override {
        std::lock_guard lock(state_->mutex);
        if (id.empty() || state_->find(id) == nullptr) return kNotFound;
        endpoint = std::make_unique<FakeEndpoint>(state_, id);
        return kOk;
    }

  private:
    std::shared_ptr<State> state_;
};

// Records SetDefaultEndpoint calls and changes the defaults unless told to fail.
class FakePolicyConfig final : public PolicyConfig {
  public:
    explicit FakePolicyConfig(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Each call is recorded, even one that then fails. The new default is stored under the
    // endpoint's scripted flow, since the call carries no flow.
    HResult setDefaultEndpoint(const std::u16string& id, DeviceRole role) override {
        std::lock_guard lock(state_->mutex);
        state_->policyCalls.push_back({id, role});
        const std::size_t roleIndex = static_cast<std::size_t>(role);
        if (failed(state_->setDefaultResults[roleIndex]))
            return state_->setDefaultResults[roleIndex];
        const FakeEndpointRecord* record = state_->find(id);
        if (record == nullptr) return kNotFound;
        state_->defaults[static_cast<std::size_t>(record->script.flow)][roleIndex] = id;
        return kOk;
    }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace

// The frame count truncates while the data keeps every sample; for example, 6 samples in 2
// channels give 3 frames and 24 bytes.
FakePacket FakePacket::floats(const std::vector<float>& samples, std::uint32_t channels) {
    FakePacket packet;
    packet.frames = static_cast<std::uint32_t>(samples.size() / channels);
    packet.data.resize(samples.size() * sizeof(float));
    std::memcpy(packet.data.data(), samples.data(), packet.data.size());
    return packet;
}

// For example, 48000 Hz in 2 channels gives a blockAlign of 8 and 384000 bytes per second.
WaveFormatHeader fakeFloatMixFormat(std::uint32_t rate, std::uint16_t channels) {
    WaveFormatHeader header;
    header.formatTag = kWaveFormatExtensible;
    header.channels = channels;
    header.samplesPerSec = rate;
    header.bitsPerSample = 32;
    header.blockAlign = static_cast<std::uint16_t>(channels * 4);
    header.avgBytesPerSec = rate * header.blockAlign;
    header.extraSize = 22;  // the extensible fields after the plain header, in bytes
    header.validBits = 32;
    header.channelMask = defaultChannelMask(channels);
    header.subFormat = kSubFormatFloat;
    return header;
}

FakeAudioSystem::FakeAudioSystem() : state_(std::make_shared<State>()) {}

// Only a successful entry is counted, while leaveThread counts every call, so tests can compare
// the two totals.
HResult FakeAudioSystem::enterThread() {
    std::lock_guard lock(state_->mutex);
    if (failed(state_->enterResult)) return state_->enterResult;
    ++state_->entered;
    return kOk;
}

void FakeAudioSystem::leaveThread() {
    std::lock_guard lock(state_->mutex);
    ++state_->left;
}

HResult FakeAudioSystem::createEnumerator(std::unique_ptr<DeviceEnumerator>& enumerator) {
    std::lock_guard lock(state_->mutex);
    if (failed(state_->enumeratorResult)) return state_->enumeratorResult;
    enumerator = std::make_unique<FakeEnumerator>(state_);
    return kOk;
}

HResult FakeAudioSystem::createPolicyConfig(std::unique_ptr<PolicyConfig>& policy) {
    std::lock_guard lock(state_->mutex);
    if (failed(state_->policyResult)) return state_->policyResult;
    policy = std::make_unique<FakePolicyConfig>(state_);
    return kOk;
}

// A new endpoint starts present with no countdown; if its id is a duplicate, find keeps returning
// the earlier record.
void FakeAudioSystem::addEndpoint(FakeEndpointScript script) {
    std::lock_guard lock(state_->mutex);
    state_->endpoints.push_back({std::move(script), false, std::nullopt});
}

// Does nothing for an unknown id. Changes show at once through endpoints and property stores, but
// not in packets already copied into clients.
void FakeAudioSystem::editEndpoint(const std::u16string& id,
                                   const std::function<void(FakeEndpointScript&)>& change) {
    std::lock_guard lock(state_->mutex);
    if (FakeEndpointRecord* record = state_->find(id)) change(record->script);
}

void FakeAudioSystem::setDefault(DataFlow flow, DeviceRole role, const std::u16string& id) {
    std::lock_guard lock(state_->mutex);
    state_->defaults[static_cast<std::size_t>(flow)][static_cast<std::size_t>(role)] = id;
}

void FakeAudioSystem::setDefaultForAllRoles(DataFlow flow, const std::u16string& id) {
    std::lock_guard lock(state_->mutex);
    state_->defaults[static_cast<std::size_t>(flow)].fill(id);
}

std::u16string FakeAudioSystem::defaultId(DataFlow flow, DeviceRole role) const {
    std::lock_guard lock(state_->mutex);
    return state_->defaults[static_cast<std::size_t>(flow)][static_cast<std::size_t>(role)];
}

void FakeAudioSystem::failEnterThread(HResult result) {
    std::lock_guard lock(state_->mutex);
    state_->enterResult = result;
}

void FakeAudioSystem::failCreateEnumerator(HResult result) {
    std::lock_guard lock(state_->mutex);
    state_->enumeratorResult = result;
}

void FakeAudioSystem::failEnumerate(HResult result) {
    std::lock_guard lock(state_->mutex);
    state_->enumerateResult = result;
}

void FakeAudioSystem::failCount(HResult result) {
    std::lock_guard lock(state_->mutex);
    state_->countResult = result;
}

void FakeAudioSystem::failCreatePolicy(HResult result) {
    std::lock_guard lock(state_->mutex);
    state_->policyResult = result;
}

void FakeAudioSystem::failSetDefault(DeviceRole role, HResult result) {
    std::lock_guard lock(state_->mutex);
    state_->setDefaultResults[static_cast<std::size_t>(role)] = result;
}

void FakeAudioSystem::invalidate(const std::u16string& id) {
    std::lock_guard lock(state_->mutex);
    if (FakeEndpointRecord* record = state_->find(id)) record->gone = true;
}

// Sets the countdown without clearing gone, so an endpoint that is already gone stays gone.
void FakeAudioSystem::invalidateAfter(const std::u16string& id, std::uint64_t calls) {
    std::lock_guard lock(state_->mutex);
    if (FakeEndpointRecord* record = state_->find(id)) record->callsBeforeGone = calls;
}

void FakeAudioSystem::setRecordLimit(std::uint64_t frames) {
    std::lock_guard lock(state_->mutex);
    state_->recordLimit = frames;
}

// Calls that have already arrived pass, and the next padding call blocks.
void FakeAudioSystem::holdPasses() {
    std::lock_guard lock(state_->mutex);
    state_->holding = true;
    state_->allowedCalls = state_->paddingCalls;
}

// Returns true once a padding call beyond the allowed number has arrived, meaning it is blocked at
// the gate, and false on timeout.
bool FakeAudioSystem::waitForHeldPass(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    State& state = *state_;
    return state.gate.wait_for(lock, timeout,
                               [&] { return state.paddingCalls > state.allowedCalls; });
}

// Lets the given number of further calls through, then waits for the next one to block. For
// example, with 10 allowed and call 11 waiting, stepPasses(1) lets call 11 run and returns when
// call 12 arrives.
bool FakeAudioSystem::stepPasses(std::uint32_t passes, std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    State& state = *state_;
    state.allowedCalls += passes;
    state.gate.notify_all();
    return state.gate.wait_for(lock, timeout,
                               [&] { return state.paddingCalls > state.allowedCalls; });
}

// Every waiting call proceeds, and later calls never block until holdPasses is called again.
void FakeAudioSystem::releasePasses() {
    std::lock_guard lock(state_->mutex);
    state_->holding = false;
    state_->gate.notify_all();
}

std::vector<FakePolicyCall> FakeAudioSystem::policyCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->policyCalls;
}

// Copies of the logs for this id, in activation order.
std::vector<FakeClientLog> FakeAudioSystem::clients(const std::u16string& id) const {
    std::lock_guard lock(state_->mutex);
    std::vector<FakeClientLog> found;
    for (const FakeClientLog& log : state_->logs) {
        if (log.endpointId == id) found.push_back(log);
    }
    return found;
}

// Includes calls that are still blocked at the gate.
std::uint64_t FakeAudioSystem::paddingCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->paddingCalls;
}

std::uint32_t FakeAudioSystem::threadsEntered() const {
    std::lock_guard lock(state_->mutex);
    return state_->entered;
}

std::uint32_t FakeAudioSystem::threadsLeft() const {
    std::lock_guard lock(state_->mutex);
    return state_->left;
}

}  // namespace sound::platform
