/*
 * Converts between channel values and the host's plain structs. settingsFromArguments and
 * radarRequestFromArguments read argument maps through the arg* helpers, with a default for each
 * key. deviceListValue, statusValue and radarReplyValue build the reply maps and lists. Numeric
 * arrays leave as lists of doubles through doubleList, and both the status and radar replies call
 * addSpectrum, so their spectrum keys always match. Settings numbers become floats only after a
 * finite check and saturation.
 */
#include "host/controller/method_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "channel/arguments.h"

namespace sound {
namespace {

// Each element is widened to double, so float and integer arrays travel as one list kind; an empty
// array gives an empty list.
template <typename Array>
ValueList doubleList(const Array& values) {
    ValueList list;
    list.reserve(values.size());
    for (const auto v : values)
        list.emplace_back(static_cast<double>(v));
    return list;
}

// The three spectrum lists of "status" and "gameRadar".
void addSpectrum(ValueMap& reply, const SpectrumResult& spectrum) {
    reply[Value("leftSpectrum")] = doubleList(spectrum.left);
    reply[Value("rightSpectrum")] = doubleList(spectrum.right);
    reply[Value("stereoLevels")] = doubleList(spectrum.levels);
}

// Stores a finite double as a float. Converting a double beyond the float range is undefined, so
// such values saturate at the largest float and the chain's clamp still sees the right side.
float toStoredFloat(double value) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // For example, 1e300 becomes the float maximum and -1e300 its negative, as the saturation test
    // checks; in-range values pass the clamp unchanged.
    return static_cast<float>(std::clamp(value, -kFloatMax, kFloatMax));
}

}  // namespace

SoundSettings settingsFromArguments(const ValueMap& arguments) {
    SoundSettings settings;

    // Only finite doubles set a band; anything else, and bands past the list's end, stay at 0 dB.
    const ValueList gains = argList(arguments, "gains");
    // Items past kBandCount are never read, so a twelve-item list sets only the first bands.
    for (std::size_t band = 0; band < kBandCount && band < gains.size(); ++band) {
        const Value& item = gains[band];
        // Integer and string items fail is<double>() and are skipped, so an integer 6 leaves its
        // band at 0 dB while 6.0 sets it.
        if (item.is<double>() && std::isfinite(item.as<double>())) {
            settings.gains[band] = toStoredFloat(item.as<double>());
        }
    }

    // The struct's own value is the default, so a missing key, an integer or a NaN all leave
    // preamp at -3 dB, as the tests show.
    const double preamp = argDouble(arguments, "preamp", settings.preamp);
    if (std::isfinite(preamp)) settings.preamp = toStoredFloat(preamp);
    const double width = argDouble(arguments, "width", settings.width);
    if (std::isfinite(width)) settings.width = toStoredFloat(width);

    // Only a boolean counts: an integer 1 reads as false, and a string "false" leaves the limiter
    // on.
    settings.bypass = argBool(arguments, "bypass", false);
    settings.limiter = argBool(arguments, "limiter", true);
    return settings;
}

ValueList deviceListValue(const std::vector<DeviceEntry>& devices) {
    ValueList list;
    list.reserve(devices.size());
    for (const DeviceEntry& device : devices) {
        list.emplace_back(ValueMap{
            {Value("id"), Value(device.id)},
            {Value("name"), Value(device.name)},
            {Value("capture"), Value(device.capture)},
            {Value("state"), Value(device.state)},
            {Value("form"), Value(device.form)},
            {Value("default"), Value(device.isDefault)},
        });
    }
    return list;
}

ValueMap statusValue(const EngineStatus& status) {
    ValueMap reply{
        {Value("active"), Value(status.active)},
        {Value("peak"), Value(static_cast<double>(status.peak))},
        {Value("reduction"), Value(static_cast<double>(status.reduction))},
        {Value("error"), Value(status.error)},
    };
    // Without a spectrum, the reply has exactly these four keys.
    if (status.spectrum) addSpectrum(reply, *status.spectrum);
    return reply;
}

RadarRequest radarRequestFromArguments(const ValueMap& arguments) {
    RadarRequest request;
    request.enabled = argBool(arguments, "enabled", false);
    request.overlay = argBool(arguments, "overlay", false);
    request.detail = argBool(arguments, "detail", true);
    request.spectrum = argBool(arguments, "spectrum", true);
    request.opacity = argDouble(arguments, "opacity", kOverlayDefaultOpacity);
    request.corner = argInt(arguments, "corner", 0);
    return request;
}

ValueMap radarReplyValue(const RadarReply& radar) {
    ValueMap reply;
    // With no game, none of the fields below are sent.
    if (!radar.game) return reply;
    reply[Value("game")] = *radar.game;
    reply[Value("ready")] = radar.ready;
    if (radar.detail) {
        const RadarResult& r = radar.result;
        reply[Value("failed")] = radar.failed;
        reply[Value("error")] = radar.error;
        reply[Value("surround")] = r.surround;
        reply[Value("outputChannels")] = radar.outputChannels;
        reply[Value("height")] = r.height;
        reply[Value("upperLevel")] = static_cast<double>(r.upperLevel);
        reply[Value("strongestAbove")] = r.strongestAbove;
        reply[Value("stepAbove")] = r.stepAbove;
        reply[Value("directions")] = doubleList(r.directions);
        reply[Value("strongest")] = r.strongest;
        reply[Value("step")] = r.step;
        reply[Value("confidence")] = static_cast<double>(r.confidence);
    }
    if (radar.spectrum) addSpectrum(reply, *radar.spectrum);
    return reply;
}

}  // namespace sound
