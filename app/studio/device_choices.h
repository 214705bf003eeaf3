#pragma once

#include <QString>
#include <vector>

#include "app/studio/audio_device.h"

namespace quorvane {

// One entry of a device field: the id it stands for ("" for the empty choice) and its text.
struct DeviceChoice {
    QString value;
    QString text;

    friend bool operator==(const DeviceChoice&, const DeviceChoice&) = default;
};

// The entries of a device field: first the empty choice shown as emptyText, then every usable
// device of that direction, in list order, named as the device is, with " • پیش‌فرض"
// after the Windows default.
std::vector<DeviceChoice> deviceChoices(const std::vector<AudioDevice>& devices, bool capture,
                                        const QString& emptyText);

// The device list's state text: Windows default or ready for an active device, then disabled,
// not present, unplugged, or unknown.
QString deviceStateText(const AudioDevice& device);

}  // namespace quorvane
