/*
 * Defines Profile values. Construction clamps every number into its range, fromJson checks a
 * stored map before building a profile, and appendJson and toChannelMap write a profile back out
 * as JSON text and as a channel map. The data sits in one shared immutable block, so copies are
 * cheap and withValues builds a new profile instead of changing one. The built-in presets live in
 * a static list that builtInPreset searches by name.
 */
#include "app/studio/profile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/core/channel_values.h"
#include "channel/json.h"

namespace quorvane {

namespace {

// A non-finite value takes the fallback instead of being clamped, because std::clamp would pass
// NaN through unchanged.
double within(double value, double low, double high, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

}  // namespace

Profile::Profile(QString name, const BandGains& gains, double preamp, double width, bool limiter,
                 std::optional<QString> gameId) {
    BandGains clamped;
    // A non-finite gain becomes 0 and every other gain is clamped to the gain range, so a profile
    // built here holds only valid gains.
    for (int band = 0; band < kBandCount; ++band)
        clamped[band] = within(gains[band], kMinGain, kMaxGain, 0.0);
    // The block is const and shared between copies, so no copy can change another.
    data_ = std::make_shared<const Data>(
        Data{std::move(name), clamped, within(preamp, kMinPreamp, kMaxPreamp, kDefaultPreamp),
             within(width, kMinWidth, kMaxWidth, kDefaultWidth), limiter, std::move(gameId)});
}

std::optional<Profile> Profile::fromJson(const sound::Value& value) {
    if (!value.is<sound::ValueMap>()) return std::nullopt;
    const std::optional<QString> name = values::text(values::field(value, "name"));
    if (!name) return std::nullopt;
    // The name is trimmed before the empty and length checks, so a name made only of spaces is
    // rejected and the stored name has no outer spaces.
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxProfileName) return std::nullopt;
    const sound::Value* gainList = values::field(value, "gains");
    if (gainList == nullptr || !gainList->is<sound::ValueList>()) return std::nullopt;
    const sound::ValueList& items = gainList->as<sound::ValueList>();
    // Gains must be exactly kBandCount finite numbers; one bad item rejects the whole profile
    // rather than zeroing that band.
    if (items.size() != kBandCount) return std::nullopt;
    BandGains gains;
    for (int band = 0; band < kBandCount; ++band) {
        const std::optional<double> gain = values::finiteNumber(&items[band]);
        if (!gain) return std::nullopt;
        gains[band] = *gain;
    }
    // A missing or non-finite preamp or width takes the default; finite values are clamped later
    // by the constructor.
    const double preamp =
        values::finiteNumber(values::field(value, "preamp")).value_or(kDefaultPreamp);
    const double width =
        values::finiteNumber(values::field(value, "width")).value_or(kDefaultWidth);
    // The limiter stays on unless the field is exactly false, so a missing or malformed value
    // keeps it on.
    const bool limiter = !values::isFalse(values::field(value, "limiter"));
    // A gameId that is not text reads as none.
    return Profile(trimmed, gains, preamp, width, limiter,
                   values::text(values::field(value, "gameId")));
}

// Writes one JSON object with the same keys that fromJson reads.
void Profile::appendJson(std::string& out) const {
    out += "{\"name\":";
    sound::appendJsonString(out, name().toStdString());
    out += ",\"gains\":[";
    for (int band = 0; band < kBandCount; ++band) {
        if (band > 0) out += ',';
        sound::appendJsonDouble(out, gains()[band]);
    }
    out += "],\"preamp\":";
    sound::appendJsonDouble(out, preamp());
    out += ",\"width\":";
    sound::appendJsonDouble(out, width());
    out += ",\"limiter\":";
    out += limiter() ? "true" : "false";
    // gameId is written only when present; without it the key is left out rather than written as
    // null.
    if (gameId()) {
        out += ",\"gameId\":";
        sound::appendJsonString(out, gameId()->toStdString());
    }
    out += '}';
}

// Holds the same fields under the same key names as appendJson, as a channel map.
sound::ValueMap Profile::toChannelMap() const {
    sound::ValueList gainList;
    for (const double gain : gains())
        gainList.emplace_back(gain);
    sound::ValueMap map;
    map[sound::Value("name")] = name().toStdString();
    map[sound::Value("gains")] = std::move(gainList);
    map[sound::Value("preamp")] = preamp();
    map[sound::Value("width")] = width();
    map[sound::Value("limiter")] = limiter();
    if (gameId()) map[sound::Value("gameId")] = gameId()->toStdString();
    return map;
}

Profile Profile::withValues(const ProfileValues& values) const {
    // Name and gameId are always kept, so a tuned game profile still finds its catalogue entry.
    // Fields left unset keep their current values, and the constructor clamps the new ones again.
    return Profile(name(), values.gains.value_or(gains()), values.preamp.value_or(preamp()),
                   values.width.value_or(width()), values.limiter.value_or(limiter()), gameId());
}

const std::vector<Profile>& builtInPresets() {
    // Built once, on first use; builtInPreset returns references into this list.
    static const std::vector<Profile> presets{
        Profile("Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -3, 1.0, true),
        Profile("Game Focus", {0, -2, -3, -2, 0, 2, 4, 4, 1, 0}, -3, 1.12, true),
        Profile("Music", {2, 3, 2, 0, -1, 0, 1, 1, 2, 1}, -3, 1.08, true),
        Profile("Cinema", {4, 4, 2, 0, -1, 0, 2, 2, 1, 0}, -5, 1.24, true),
        Profile("Voice", {-5, -4, -3, -1, 1, 3, 4, 2, 0, -1}, -3, 1.0, true),
        Profile("Night", {-6, -4, -2, 0, 1, 2, 2, 1, -1, -3}, -7, 1.0, true),
    };
    return presets;
}

const Profile& builtInPreset(const QString& name) {
    for (const Profile& preset : builtInPresets())
        if (preset.name() == name) return preset;
    // Asking for a name that is not in the list throws std::logic_error instead of returning a
    // fallback preset.
    throw std::logic_error("No built-in preset of that name");
}

}  // namespace quorvane
