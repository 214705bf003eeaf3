/*
 * Reads a game radar reply into a GameSoundFrame. Any reply whose game name is text is accepted;
 * each missing or malformed field takes its default instead of rejecting the frame. Levels go
 * through level and direction indices through direction. The spectrum goes through
 * AudioSpectrum::fromStatus only when the reply marks the picture as ready.
 */
#include "app/studio/game_sound_frame.h"

#include <algorithm>
#include <limits>

#include "app/core/channel_values.h"

namespace quorvane {

namespace {

inline constexpr int kOverhead = 8;  // the highest direction index

// Only an integer from 0 to 8 is a direction; -1, 9 or a value that is not an integer give none.
std::optional<int> direction(const sound::Value* value) {
    const std::optional<std::int64_t> index = values::integer(value);
    if (!index || *index < 0 || *index > kOverhead) return std::nullopt;
    return static_cast<int>(*index);
}

}  // namespace

double GameSoundFrame::level(const sound::Value* value) {
    // For example, 1.7 becomes 1, and a text item becomes 0.
    return std::clamp(values::finiteNumber(value).value_or(0.0), 0.0, 1.0);
}

std::optional<GameSoundFrame> GameSoundFrame::fromStatus(const sound::Value& reply) {
    const auto key = [&reply](std::string_view name) { return values::field(reply, name); };
    std::optional<QString> game = values::text(key("game"));
    if (!game) return std::nullopt;

    GameSoundFrame frame;
    frame.game = std::move(*game);
    frame.ready = values::isTrue(key("ready"));
    const std::optional<std::int64_t> channels = values::integer(key("outputChannels"));
    // A channel count outside the int range is ignored rather than truncated, so outputChannels
    // stays 0.
    if (channels && *channels >= std::numeric_limits<int>::min() &&
        *channels <= std::numeric_limits<int>::max())
        frame.outputChannels = static_cast<int>(*channels);
    // A picture that is not ready gets no spectrum, even when its lists are valid.
    if (frame.ready) frame.spectrum = AudioSpectrum::fromStatus(reply);
    frame.surround = values::isTrue(key("surround"));
    frame.height = values::isTrue(key("height"));
    frame.strongestAbove = values::isTrue(key("strongestAbove"));
    frame.stepAbove = values::isTrue(key("stepAbove"));
    frame.failed = values::isTrue(key("failed"));
    frame.failure = values::text(key("error")).value_or(QString());
    frame.upperLevel = level(key("upperLevel"));
    frame.confidence = level(key("confidence"));
    frame.strongest = direction(key("strongest"));
    frame.step = direction(key("step"));
    // The list is used only when it has exactly eight items; any other length leaves every
    // direction at 0 rather than filling some of them.
    const sound::Value* list = key("directions");
    if (list != nullptr && list->is<sound::ValueList>() &&
        list->as<sound::ValueList>().size() == frame.directions.size()) {
        const sound::ValueList& items = list->as<sound::ValueList>();
        for (std::size_t i = 0; i < frame.directions.size(); ++i)
            frame.directions[i] = level(&items[i]);
    }
    return frame;
}

}  // namespace quorvane
