#pragma once

// A scripted audio system for tests of the device catalogue, the routing engine and the channel
// rows above them. A test describes endpoints, default devices and faults, hands a copy of the
// FakeAudioSystem to the code under test and reads back what that code did (policy calls, how
// each audio client was set up, what was rendered). Copies share one state, so the test keeps its
// own copy while the code under test owns another.
//
// Threads: every member may be called from any thread; the objects handed to the code under test
// take the same lock, so the engine thread and the test thread can both touch the state.
//
// Timing is driven by calls, not by a clock, so that runs are repeatable:
// - a started render client plays `framesPerPaddingCall` queued frames at every padding call;
// - a started capture client hands out `packetsPerPass` packets and then reports an empty queue
//   once, which ends the engine's drain of that pass.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/audio_system.h"

namespace sound::platform {

// One packet that a capture client delivers.
struct FakePacket {
    std::uint32_t frames = 0;
    std::vector<std::uint8_t> data;  // frames x block align bytes; zeros when left empty
    bool silent = false;             // delivered with kBufferFlagSilent

    // A packet of interleaved 32-bit float samples.
    static FakePacket floats(const std::vector<float>& samples, std::uint32_t channels);
};

// The 32-bit float extensible mix format of a shared-mode stream.
WaveFormatHeader fakeFloatMixFormat(std::uint32_t rate = 48000, std::uint16_t channels = 2);

// How the test describes an endpoint. Results of kOk mean the call succeeds.
struct FakeEndpointScript {
    std::u16string id;
    DataFlow flow = DataFlow::Render;
    std::uint32_t state = kDeviceStateActive;
    std::optional<std::u16string> name;       // none: the property is not a wide string
    std::optional<std::uint32_t> formFactor;  // none: the property is not a 32-bit unsigned
    WaveFormatHeader mixFormat = fakeFloatMixFormat();

    HResult itemResult = kOk;           // fetching it from the collection
    HResult idResult = kOk;             // reading its id
    HResult stateResult = kOk;          // reading its state
    HResult flowResult = kOk;           // reading its direction
    HResult propertyStoreResult = kOk;  // opening its property store
    HResult propertyReadResult = kOk;   // reading either property
    HResult activateResult = kOk;       // activating an audio client
    HResult mixFormatResult = kOk;
    HResult initialiseResult = kOk;  // e.g. kUnsupportedFormat for a refused format
    HResult startResult = kOk;

    std::uint32_t framesPerPaddingCall = 288;  // frames played per padding call: 6 ms at 48 kHz
    std::vector<FakePacket> packets;           // what a capture client delivers, in order
    bool repeatPackets = false;                // start over at the end of `packets`
    std::uint32_t packetsPerPass = 1;          // packets handed out between two empty answers
};

// What one audio client was asked to do, for the test to inspect.
struct FakeClientLog {
    std::u16string endpointId;
    bool initialised = false;
    std::uint32_t streamFlags = 0;
    std::int64_t bufferDuration = 0;  // 100 ns units
    std::int64_t periodicity = 0;
    WaveFormatHeader format;
    bool captureService = false;
    bool renderService = false;
    std::uint32_t starts = 0;
    std::uint32_t stops = 0;
    std::uint64_t paddingCalls = 0;
    std::uint64_t capturedFrames = 0;    // frames handed out in released capture packets
    std::uint64_t renderedFrames = 0;    // frames released into the render buffer
    std::uint32_t firstWriteFrames = 0;  // frames of the first render release
    std::uint64_t paddingCallsAtFirstWrite = 0;
    std::uint64_t framesWrittenBeforeStart = 0;
    std::uint32_t queuedFrames = 0;  // rendered frames not yet played
    std::vector<float> rendered;     // the first `recordLimit` rendered frames, interleaved
};

// A SetDefaultEndpoint call as the policy object received it.
struct FakePolicyCall {
    std::u16string id;
    DeviceRole role;
    friend bool operator==(const FakePolicyCall&, const FakePolicyCall&) = default;
};

// A scripted AudioSystem whose copies share one state.
class FakeAudioSystem final : public AudioSystem {
  public:
    FakeAudioSystem();

    // AudioSystem.
    HResult enterThread() override;
    void leaveThread() override;
    HResult createEnumerator(std::unique_ptr<DeviceEnumerator>& enumerator) override;
    HResult createPolicyConfig(std::unique_ptr<PolicyConfig>& policy) override;

    // Scripting. Endpoints are listed in the order they were added.
    void addEndpoint(FakeEndpointScript script);
    // Changes the script of an endpoint that exists, under the lock (clients already made keep
    // their packets): editEndpoint(id, [](FakeEndpointScript& s) { s.startResult = kFail; }).
    void editEndpoint(const std::u16string& id,
                      const std::function<void(FakeEndpointScript&)>& change);
    // The default endpoint of a direction for a role; an empty id means none.
    void setDefault(DataFlow flow, DeviceRole role, const std::u16string& id);
    void setDefaultForAllRoles(DataFlow flow, const std::u16string& id);
    std::u16string defaultId(DataFlow flow, DeviceRole role) const;

    void failEnterThread(HResult result);
    void failCreateEnumerator(HResult result);
    void failEnumerate(HResult result);
    void failCount(HResult result);
    void failCreatePolicy(HResult result);
    // SetDefaultEndpoint fails for this role (the defaults stay as they were).
    void failSetDefault(DeviceRole role, HResult result);

    // The endpoint's streams fail with AUDCLNT_E_DEVICE_INVALIDATED from now on (padding, packet
    // size, buffers), as when the device is unplugged.
    void invalidate(const std::u16string& id);
    // Same, once `calls` more padding or packet-size calls have succeeded on the endpoint.
    void invalidateAfter(const std::u16string& id, std::uint64_t calls);

    // Frames of rendered audio each client keeps in its log.
    void setRecordLimit(std::uint64_t frames);

    // Pass gate: while held, every padding call waits for the test's permission. The engine
    // calls padding once per pass, so the test can step the engine pass by pass.
    void holdPasses();
    // Waits until a padding call is waiting at the gate.
    bool waitForHeldPass(std::chrono::milliseconds timeout);
    // Lets `passes` padding calls through, then waits until the next one waits at the gate.
    bool stepPasses(std::uint32_t passes, std::chrono::milliseconds timeout);
    // Opens the gate for good. Must come before stopping a held engine.
    void releasePasses();

    // Read-back.
    std::vector<FakePolicyCall> policyCalls() const;
    // The logs of every client activated on the endpoint, oldest first.
    std::vector<FakeClientLog> clients(const std::u16string& id) const;
    std::uint64_t paddingCalls() const;
    std::uint32_t threadsEntered() const;
    std::uint32_t threadsLeft() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace sound::platform
