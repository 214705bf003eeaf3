/*
 * Turns device entries into AudioDevice values, sorts each into a DeviceKind, and maps the kind to
 * its label and advice texts and to equaliser offsets. tuneForDevice adds the kind's bass offset
 * to bands 0 to 2 and its presence offset to bands 5 and 6, lowers the preamp by the presence
 * offset, and turns the limiter on. A null device, a microphone or any other kind returns the
 * profile unchanged.
 */
#include "app/studio/audio_device.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "app/core/channel_values.h"
#include "app/studio/studio_texts.h"

namespace quorvane {

namespace {

// Reads an optional integer field of a device entry.
int entryInteger(const sound::Value& entry, std::string_view key, int absent) {
    // An absent field gives the default; a field that is present but gives no integer, or one
    // outside int's range, throws DeviceEntryError.
    const sound::Value* value = values::field(entry, key);
    if (value == nullptr) return absent;
    const std::optional<std::int64_t> number = values::integer(value);
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max())
        throw DeviceEntryError();
    return static_cast<int>(*number);
}

struct TuningOffsets {
    double bass;      // dB on bands 0-2 (31, 63, 125 Hz)
    double presence;  // dB on bands 5-6 (1 kHz, 2 kHz)
};

// Used only by tuneForDevice, where the all-zero result means the profile is returned untouched.
TuningOffsets offsetsFor(const AudioDevice* device) {
    if (device == nullptr) return {0.0, 0.0};
    switch (kind(*device)) {
        case DeviceKind::kHeadphones:
            return {0.0, 0.5};
        case DeviceKind::kSpeakers:
            return {-1.5, 1.0};
        case DeviceKind::kDisplay:
            return {-2.5, 1.0};
        case DeviceKind::kBluetooth:
            return {-1.0, 0.5};
        case DeviceKind::kMicrophone:
        case DeviceKind::kOther:
            break;
    }
    return {0.0, 0.0};
}

}  // namespace

std::optional<AudioDevice> AudioDevice::fromEntry(const sound::Value& entry) {
    std::optional<QString> id = values::text(values::field(entry, "id"));
    std::optional<QString> name = values::text(values::field(entry, "name"));
    // An entry without a text id and name gives no device; state and form may still throw through
    // entryInteger.
    if (!id || !name) return std::nullopt;
    AudioDevice device;
    device.id = std::move(*id);
    device.name = std::move(*name);
    device.capture = values::isTrue(values::field(entry, "capture"));
    device.isDefault = values::isTrue(values::field(entry, "default"));
    device.state = entryInteger(entry, "state", kDeviceActive);
    device.form = entryInteger(entry, "form", kFormUnknown);
    return device;
}

DeviceKind kind(const AudioDevice& device) {
    // Capture is tested first, so a Bluetooth microphone counts as a microphone. The name is
    // tested before form, so a device named Bluetooth overrides a speaker form; "." matches any
    // character, so "hands-free" and "hands free" both match.
    if (device.capture) return DeviceKind::kMicrophone;
    static const QRegularExpression bluetooth("bluetooth|hands.free|a2dp",
                                              QRegularExpression::CaseInsensitiveOption);
    if (bluetooth.match(device.name).hasMatch()) return DeviceKind::kBluetooth;
    switch (device.form) {
        case kFormSpeakers:
            return DeviceKind::kSpeakers;
        case kFormHeadphones:
        case kFormHeadset:
            return DeviceKind::kHeadphones;
        case kFormDigitalDisplay:
            return DeviceKind::kDisplay;
        default:
            return DeviceKind::kOther;
    }
}

namespace {

struct KindTexts {
    const char* label;
    const char* advice;
};

KindTexts textsOf(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::kHeadphones:
            return {texts::kHeadphonesLabel, texts::kHeadphonesAdvice};
        case DeviceKind::kSpeakers:
            return {texts::kSpeakersLabel, texts::kSpeakersAdvice};
        case DeviceKind::kDisplay:
            return {texts::kDisplayLabel, texts::kDisplayAdvice};
        case DeviceKind::kBluetooth:
            return {texts::kBluetoothLabel, texts::kBluetoothAdvice};
        case DeviceKind::kMicrophone:
            return {texts::kMicrophoneLabel, texts::kGeneralAdvice};
        case DeviceKind::kOther:
            break;
    }
    return {texts::kOtherLabel, texts::kGeneralAdvice};
}

}  // namespace

const char* label(const AudioDevice& device) {
    return textsOf(kind(device)).label;
}

const char* advice(const AudioDevice& device) {
    return textsOf(kind(device)).advice;
}

Profile tuneForDevice(const Profile& profile, const AudioDevice* device) {
    const TuningOffsets offsets = offsetsFor(device);
    // Both offsets are zero, so the profile comes back as it was and its limiter setting is not
    // touched.
    if (offsets.bass == 0.0 && offsets.presence == 0.0) return profile;
    BandGains gains = profile.gains();
    // For speakers, a band at 0 dB becomes −1.5 dB, kept within kMinGain and kMaxGain.
    for (int band : {0, 1, 2})
        gains[band] = std::clamp(gains[band] + offsets.bass, kMinGain, kMaxGain);
    for (int band : {5, 6})
        gains[band] = std::clamp(gains[band] + offsets.presence, kMinGain, kMaxGain);
    // The preamp drops by the presence boost: for speakers, a preamp of −2 dB becomes −3 dB, then
    // is clamped.
    const double preamp = std::clamp(profile.preamp() - offsets.presence, kMinPreamp, kMaxPreamp);
    // Every tuned profile has its limiter turned on.
    return profile.withValues({.gains = gains, .preamp = preamp, .limiter = true});
}

}  // namespace quorvane
