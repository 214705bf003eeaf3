#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

#include "app/studio/profile.h"
#include "channel/value.h"

namespace quorvane {

// Windows endpoint states and the form factors the app tells apart.
inline constexpr int kDeviceActive = 1;
inline constexpr int kFormUnknown = -1;
inline constexpr int kFormSpeakers = 1;
inline constexpr int kFormHeadphones = 3;
inline constexpr int kFormHeadset = 5;
inline constexpr int kFormDigitalDisplay = 9;

// What a device is, for its label, its advice and the device tuning.
enum class DeviceKind { kHeadphones, kSpeakers, kDisplay, kBluetooth, kMicrophone, kOther };

// Raised while reading the "devices" reply when an entry's "state" or "form" is not an integer:
// the whole reply is then not trusted.
class DeviceEntryError : public std::runtime_error {
  public:
    DeviceEntryError() : std::runtime_error("Device entry with a malformed state or form") {}
};

// One Windows audio endpoint as the host's "devices" reply lists it.
struct AudioDevice {
    QString id;    // the value kept in input, output and microphone
    QString name;  // the endpoint's friendly name
    bool capture = false;
    bool isDefault = false;     // Windows' default endpoint of its direction
    int state = kDeviceActive;  // 1 active, 2 disabled, 4 not present, 8 unplugged
    int form = kFormUnknown;    // Windows form factor

    // Only an active device can be used.
    bool usable() const { return state == kDeviceActive; }

    // One entry of the reply: none when "id" or "name" is not text. "capture" and "default" are
    // true only when exactly true; a missing "state" reads 1 and a missing "form" -1. Raises
    // DeviceEntryError when "state" or "form" is there but not an integer.
    static std::optional<AudioDevice> fromEntry(const sound::Value& entry);

    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

// Recording devices are microphones; a name that says Bluetooth, hands-free or A2DP is Bluetooth
// whatever its form; then by form factor.
DeviceKind kind(const AudioDevice& device);
// The Persian label and advice of the device's kind (UTF-8).
const char* label(const AudioDevice& device);
const char* advice(const AudioDevice& device);

// Adapts profile to the kind of the output it will play on: bass and presence offsets (clamped to
// the gain range), the preamp lowered by the presence offset, and the limiter on. A device whose
// kind needs no correction, or no device, gives profile itself, unchanged.
Profile tuneForDevice(const Profile& profile, const AudioDevice* device);

}  // namespace quorvane
