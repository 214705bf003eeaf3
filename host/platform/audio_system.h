#pragma once

// The operating system's audio services, as the device catalogue and the routing engine use them.
// The operations mirror the Windows Core Audio calls one for one (device enumerator, endpoints and
// their property stores, shared-mode audio clients with capture and render services, and the
// policy object that sets default endpoints), and every call returns a result code with the
// Windows meaning. Implementations: Windows (WASAPI), Linux (PulseAudio) and a scripted fake.
//
// Threads: an AudioSystem is shared by the UI thread and the engine thread; each thread creates its
// own enumerator and objects from it, and no object below the AudioSystem is shared between
// threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/base/errors.h"
#include "host/base/formats.h"

namespace sound::platform {

// EDataFlow: render is playback, capture is recording.
enum class DataFlow : std::uint32_t { Render = 0, Capture = 1 };

// ERole.
enum class DeviceRole : std::uint32_t { Console = 0, Multimedia = 1, Communications = 2 };

// DEVICE_STATE_* values of an endpoint.
inline constexpr std::uint32_t kDeviceStateActive = 0x1;
inline constexpr std::uint32_t kDeviceStateDisabled = 0x2;
inline constexpr std::uint32_t kDeviceStateNotPresent = 0x4;
inline constexpr std::uint32_t kDeviceStateUnplugged = 0x8;

// AUDCLNT_STREAMFLAGS_* for AudioClient::initialise.
inline constexpr std::uint32_t kStreamFlagLoopback = 0x00020000;
inline constexpr std::uint32_t kStreamFlagAutoConvertPcm = 0x80000000;
inline constexpr std::uint32_t kStreamFlagSrcDefaultQuality = 0x08000000;

// AUDCLNT_BUFFERFLAGS_SILENT: a capture packet whose data is to be read as silence.
inline constexpr std::uint32_t kBufferFlagSilent = 0x2;

// IAudioCaptureClient.
class CaptureService {
  public:
    virtual ~CaptureService() = default;
    // Frames in the next packet; 0 when none is waiting.
    virtual HResult nextPacketSize(std::uint32_t& frames) = 0;
    // The next packet: its interleaved bytes in the stream format (valid until releaseBuffer), its
    // frame count and its flags (kBufferFlagSilent).
    virtual HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                              std::uint32_t& flags) = 0;
    virtual HResult releaseBuffer(std::uint32_t frames) = 0;
};

// IAudioRenderClient.
class RenderService {
  public:
    virtual ~RenderService() = default;
    // Space for `frames` frames in the stream format, valid until releaseBuffer.
    virtual HResult getBuffer(std::uint32_t frames, std::uint8_t*& data) = 0;
    virtual HResult releaseBuffer(std::uint32_t frames, std::uint32_t flags) = 0;
};

// IAudioClient in shared mode.
class AudioClient {
  public:
    virtual ~AudioClient() = default;
    virtual HResult mixFormat(WaveFormatHeader& format) = 0;
    // Shared mode; `bufferDuration` and `periodicity` in units of 100 ns; `streamFlags` from the
    // kStreamFlag* values.
    virtual HResult initialise(std::uint32_t streamFlags, std::int64_t bufferDuration,
                               std::int64_t periodicity, const WaveFormatHeader& format) = 0;
    virtual HResult bufferSize(std::uint32_t& frames) = 0;
    virtual HResult currentPadding(std::uint32_t& frames) = 0;
    virtual HResult start() = 0;
    virtual HResult stop() = 0;
    virtual HResult captureService(std::unique_ptr<CaptureService>& service) = 0;
    virtual HResult renderService(std::unique_ptr<RenderService>& service) = 0;
};

// IPropertyStore, reduced to the two keys the catalogue reads.
class PropertyStore {
  public:
    virtual ~PropertyStore() = default;
    // PKEY_Device_FriendlyName: S_OK with no value when the property is not a wide string.
    virtual HResult friendlyName(std::optional<std::u16string>& name) = 0;
    // PKEY_AudioEndpoint_FormFactor: S_OK with no value when it is not a 32-bit unsigned value.
    virtual HResult formFactor(std::optional<std::uint32_t>& form) = 0;
};

// IMMDevice with IMMEndpoint.
class Endpoint {
  public:
    virtual ~Endpoint() = default;
    virtual HResult id(std::u16string& id) = 0;
    virtual HResult state(std::uint32_t& state) = 0;
    virtual HResult dataFlow(DataFlow& flow) = 0;
    virtual HResult openPropertyStore(std::unique_ptr<PropertyStore>& store) = 0;
    virtual HResult activateAudioClient(std::unique_ptr<AudioClient>& client) = 0;
};

// IMMDeviceCollection.
class EndpointCollection {
  public:
    virtual ~EndpointCollection() = default;
    virtual HResult count(std::uint32_t& count) = 0;
    virtual HResult item(std::uint32_t index, std::unique_ptr<Endpoint>& endpoint) = 0;
};

// IMMDeviceEnumerator.
class DeviceEnumerator {
  public:
    virtual ~DeviceEnumerator() = default;
    // Every endpoint of both directions in every state, in the system's order.
    virtual HResult enumerateEndpoints(std::unique_ptr<EndpointCollection>& endpoints) = 0;
    // The default endpoint of a direction for a role; a failure when there is none.
    virtual HResult defaultEndpoint(DataFlow flow, DeviceRole role,
                                    std::unique_ptr<Endpoint>& endpoint) = 0;
    virtual HResult endpoint(const std::u16string& id, std::unique_ptr<Endpoint>& endpoint) = 0;
};

// The policy-configuration object's SetDefaultEndpoint.
class PolicyConfig {
  public:
    virtual ~PolicyConfig() = default;
    virtual HResult setDefaultEndpoint(const std::u16string& id, DeviceRole role) = 0;
};

// Entry point of one platform's audio services.
class AudioSystem {
  public:
    virtual ~AudioSystem() = default;
    // Prepares the calling thread (on Windows, COM in the multithreaded apartment); a thread that
    // entered leaves before it ends.
    virtual HResult enterThread() = 0;
    virtual void leaveThread() = 0;
    virtual HResult createEnumerator(std::unique_ptr<DeviceEnumerator>& enumerator) = 0;
    virtual HResult createPolicyConfig(std::unique_ptr<PolicyConfig>& policy) = 0;
};

// The platform's audio system (the only place that chooses a platform).
std::unique_ptr<AudioSystem> createAudioSystem();

}  // namespace sound::platform
