#pragma once

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/value.h"

namespace quorvane {

// The ten equaliser bands, centred on 31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 Hz.
inline constexpr int kBandCount = 10;
using BandGains = std::array<double, kBandCount>;

// Working ranges of a profile's values.
inline constexpr double kMinGain = -12.0;       // dB
inline constexpr double kMaxGain = 12.0;        // dB
inline constexpr double kMinPreamp = -18.0;     // dB
inline constexpr double kMaxPreamp = 6.0;       // dB
inline constexpr double kDefaultPreamp = -3.0;  // dB
inline constexpr double kMinWidth = 0.0;
inline constexpr double kMaxWidth = 1.7;
inline constexpr double kDefaultWidth = 1.0;  // the stereo image unchanged
// A profile's name holds 1 to 40 UTF-16 code units after trimming.
inline constexpr qsizetype kMaxProfileName = 40;

// The values withValues replaces; the ones left empty are kept.
struct ProfileValues {
    std::optional<BandGains> gains{};
    std::optional<double> preamp{};
    std::optional<double> width{};
    std::optional<bool> limiter{};
};

// A complete set of processing values. Immutable: edits make a new profile with withValues.
// Equality is identity: copies of one profile are equal, two profiles made with the same values
// are not.
class Profile {
  public:
    // Values outside their working range are clamped; a value that is not finite takes its
    // default (0 dB for a band).
    Profile(QString name, const BandGains& gains, double preamp, double width, bool limiter,
            std::optional<QString> gameId = std::nullopt);

    // The profile stored in a settings file, or none when the value is not a valid profile
    // object: an object whose "name" is text of 1-40 characters after trimming and whose "gains"
    // are exactly 10 finite numbers. Numbers are clamped; a missing or odd "preamp" reads -3,
    // "width" 1, "limiter" on; "gameId" is kept when it is text.
    static std::optional<Profile> fromJson(const sound::Value& value);

    // Appends the profile's JSON object: "name", "gains", "preamp", "width", "limiter" in this
    // order, then "gameId" only when there is one.
    void appendJson(std::string& out) const;
    // The same object for the channel: gains as the general list of doubles, every number a
    // double even when whole (the host ignores integers for these keys).
    sound::ValueMap toChannelMap() const;

    // A new profile with the given values replaced; name and gameId are always kept.
    Profile withValues(const ProfileValues& values) const;

    const QString& name() const { return data_->name; }
    const BandGains& gains() const { return data_->gains; }
    double preamp() const { return data_->preamp; }
    double width() const { return data_->width; }
    bool limiter() const { return data_->limiter; }
    const std::optional<QString>& gameId() const { return data_->gameId; }

    friend bool operator==(const Profile& left, const Profile& right) {
        return left.data_ == right.data_;
    }

  private:
    struct Data {
        QString name;
        BandGains gains;
        double preamp;
        double width;
        bool limiter;
        std::optional<QString> gameId;
    };

    std::shared_ptr<const Data> data_;
};

// The six built-in presets in the order the presets panel shows them: "Flat", "Game Focus",
// "Music", "Cinema", "Voice", "Night". The same objects every call.
const std::vector<Profile>& builtInPresets();
// The built-in preset with that name; names not among them are a programming error.
const Profile& builtInPreset(const QString& name);

}  // namespace quorvane
