#include "host/channel/arguments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sound {
namespace {

// The value under key when it has kind T, otherwise nullptr.
template <typename T>
const T* find(const ValueMap& arguments, std::string_view key) {
    const auto entry = arguments.find(Value(std::string(key)));
    if (entry == arguments.end() || !entry->second.is<T>()) return nullptr;
    return &entry->second.as<T>();
}

// Stores a finite double as a float. Converting a double beyond the float range is undefined, so
// such values saturate at the largest float and the chain's clamp still sees the right side.
float toStoredFloat(double value) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -kFloatMax, kFloatMax));
}

}  // namespace

bool argBool(const ValueMap& arguments, std::string_view key, bool fallback) {
    const bool* value = find<bool>(arguments, key);
    return value ? *value : fallback;
}

std::int32_t argInt(const ValueMap& arguments, std::string_view key, std::int32_t fallback) {
    const std::int32_t* value = find<std::int32_t>(arguments, key);
    return value ? *value : fallback;
}

double argDouble(const ValueMap& arguments, std::string_view key, double fallback) {
    const double* value = find<double>(arguments, key);
    return value ? *value : fallback;
}

std::string argString(const ValueMap& arguments, std::string_view key, std::string_view fallback) {
    const std::string* value = find<std::string>(arguments, key);
    return value ? *value : std::string(fallback);
}

Bytes argBytes(const ValueMap& arguments, std::string_view key) {
    const Bytes* value = find<Bytes>(arguments, key);
    return value ? *value : Bytes();
}

ValueList argList(const ValueMap& arguments, std::string_view key) {
    const ValueList* value = find<ValueList>(arguments, key);
    return value ? *value : ValueList();
}

SoundSettings settingsFromArguments(const ValueMap& arguments) {
    SoundSettings settings;

    // Only finite doubles set a band; anything else, and bands past the list's end, stay at 0 dB.
    const ValueList gains = argList(arguments, "gains");
    for (std::size_t band = 0; band < kBandCount && band < gains.size(); ++band) {
        const Value& item = gains[band];
        if (item.is<double>() && std::isfinite(item.as<double>())) {
            settings.gains[band] = toStoredFloat(item.as<double>());
        }
    }

    const double preamp = argDouble(arguments, "preamp", settings.preamp);
    if (std::isfinite(preamp)) settings.preamp = toStoredFloat(preamp);
    const double width = argDouble(arguments, "width", settings.width);
    if (std::isfinite(width)) settings.width = toStoredFloat(width);

    settings.bypass = argBool(arguments, "bypass", false);
    settings.limiter = argBool(arguments, "limiter", true);
    return settings;
}

}  // namespace sound
