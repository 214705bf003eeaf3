/*
 * Reads the host analyser's three level lists from a reply map into an AudioSpectrum. The reply is
 * rejected unless all three lists have the expected length and hold only finite numbers. The
 * template helper reads and checks one list, and fromStatus combines its three results.
 */
#include "app/studio/audio_spectrum.h"

#include <algorithm>
#include <string_view>

#include "app/core/channel_values.h"

namespace quorvane {

namespace {

inline constexpr double kFloorDb = -72.0;

// Gives none on a missing key, a value that is not a ValueList, a wrong length or any non-finite
// item. For example, -100 becomes -72 and 3 becomes 0.
template <std::size_t N>
std::optional<std::array<double, N>> levelList(const sound::Value& reply, std::string_view key) {
    const sound::Value* list = values::field(reply, key);
    if (list == nullptr || !list->is<sound::ValueList>()) return std::nullopt;
    const sound::ValueList& items = list->as<sound::ValueList>();
    if (items.size() != N) return std::nullopt;
    std::array<double, N> levels;
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<double> level = values::finiteNumber(&items[i]);
        if (!level) return std::nullopt;
        levels[i] = std::clamp(*level, kFloorDb, 0.0);
    }
    return levels;
}

}  // namespace

std::optional<AudioSpectrum> AudioSpectrum::fromStatus(const sound::Value& reply) {
    const auto left = levelList<10>(reply, "leftSpectrum");
    const auto right = levelList<10>(reply, "rightSpectrum");
    const auto levels = levelList<4>(reply, "stereoLevels");
    // One malformed list throws away the other two as well.
    if (!left || !right || !levels) return std::nullopt;
    return AudioSpectrum{*left, *right, *levels};
}

}  // namespace quorvane
