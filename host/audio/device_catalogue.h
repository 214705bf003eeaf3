#pragma once

// The host's view of the system's audio endpoints: the "devices" listing, opening the endpoint the
// engine is told to use, and making an endpoint the default. Each call creates and releases its
// own enumerator, so the UI thread and the engine thread share no device object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/audio_system.h"

namespace sound {

// A new device enumerator; raises "Cannot list Windows audio devices" with the result code.
std::unique_ptr<platform::DeviceEnumerator> createEnumerator(platform::AudioSystem& system);

// One endpoint as "devices" lists it.
struct DeviceEntry {
    std::string id;  // UTF-8 endpoint id
    std::string name;
    bool capture = false;
    std::int32_t state = 0;  // 1 active, 2 disabled, 4 not present, 8 unplugged
    std::int32_t form = -1;  // Windows form factor, -1 unknown
    bool isDefault = false;  // the default of its direction for the multimedia role

    friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

// UI thread: one entry per endpoint of both directions and every state, in the system's order.
// An endpoint that cannot be fetched or whose state cannot be read is left out; other failures
// raise.
std::vector<DeviceEntry> listDevices(platform::AudioSystem& system);

// The id of the default endpoint of a direction for a role, or empty when there is none.
std::u16string defaultDeviceId(platform::DeviceEnumerator& enumerator, bool capture,
                               platform::DeviceRole role);

// An endpoint that is active and of the requested direction: the one with the UTF-8 `id`, or the
// default for the multimedia role when `id` is empty. Any thread.
std::unique_ptr<platform::Endpoint> openDevice(platform::DeviceEnumerator& enumerator,
                                               const std::string& id, bool capture);

// UI thread: makes the endpoint the default for all three roles. False, with any roles already
// switched put back, when the system refuses; raises only what openDevice raises.
bool setWindowsDefault(platform::AudioSystem& system, const std::string& id, bool capture);

}  // namespace sound
