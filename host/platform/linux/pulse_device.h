#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/platform/audio_system.h"
#include "host/platform/linux/pulse_connection.h"

namespace sound::platform::pulse {

// What an endpoint knows of its sink (Render) or source (Capture), read when it was looked up.
struct DeviceInfo {
    DataFlow flow = DataFlow::Render;
    std::string name;                         // the server's sink or source name
    std::string description;                  // the friendly name
    std::optional<std::uint32_t> formFactor;  // Windows value; none without the property
    std::uint32_t state = kDeviceStateActive;
    pa_sample_spec spec{};
    pa_channel_map map{};
    std::string monitorSource;  // sinks: the source that carries what the sink plays
};

// A shared-mode audio client on a device (not yet initialised). Its stream lives on the
// initialising thread's own connection (threadConnection), and the client belongs to that thread.
std::unique_ptr<AudioClient> makeAudioClient(const DeviceInfo& device);

}  // namespace sound::platform::pulse
