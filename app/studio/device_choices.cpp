/*
 * Turns the device list into the entries of a device picker and gives each device's state its
 * display text. Both take their wording from the studio text table.
 */
#include "app/studio/device_choices.h"

#include "app/studio/studio_texts.h"

namespace quorvane {

namespace {

// Windows endpoint states other than active.
constexpr int kStateDisabled = 2;
constexpr int kStateNotPresent = 4;
constexpr int kStateUnplugged = 8;

}  // namespace

std::vector<DeviceChoice> deviceChoices(const std::vector<AudioDevice>& devices, bool capture,
                                        const QString& emptyText) {
    // The empty choice always comes first with an empty id, even when no device qualifies.
    std::vector<DeviceChoice> choices{{QString(), emptyText}};
    for (const AudioDevice& device : devices) {
        // Devices of the other direction and devices that are not active are dropped, so a
        // disabled Windows default never appears.
        if (device.capture != capture || !device.usable()) continue;
        QString text = device.name;
        if (device.isDefault) text += QString::fromUtf8(texts::kDefaultSuffix);
        choices.push_back({device.id, text});
    }
    return choices;
}

QString deviceStateText(const AudioDevice& device) {
    // Active devices are told apart by isDefault; any state other than 1, 2, 4 or 8 reads as
    // unknown.
    switch (device.state) {
        case kDeviceActive:
            return QString::fromUtf8(device.isDefault ? texts::kWindowsDefault
                                                      : texts::kStateReady);
        case kStateDisabled:
            return QString::fromUtf8(texts::kStateDisabled);
        case kStateNotPresent:
            return QString::fromUtf8(texts::kStateNotPresent);
        case kStateUnplugged:
            return QString::fromUtf8(texts::kStateUnplugged);
        default:
            return QString::fromUtf8(texts::kStateUnknown);
    }
}

}  // namespace quorvane
