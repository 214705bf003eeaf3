#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/studio/profile.h"
#include "channel/value.h"

namespace quorvane {

// The part of the studio's state that survives restarts, with the values of a fresh install.
struct StoredSettings {
    Profile a = builtInPreset("Game Focus");  // comparison slot A
    Profile b = builtInPreset("Flat");        // comparison slot B
    std::optional<QString> input;             // endpoint ids; none: not chosen or the default
    std::optional<QString> output;
    std::optional<QString> microphone;
    bool deviceTuning = true;
    bool autoUpdate = true;
    bool gameOverlay = false;
    int gameCorner = 0;  // 0 top right, 1 top left, 2 bottom right, 3 bottom left
    double gameOpacity = 0.82;
    bool shareUsage = false;
    std::vector<Profile> profiles;  // the user's presets, oldest first
};

// At most this many saved presets.
inline constexpr int kMaxSavedProfiles = 20;
inline constexpr int kMaxGameCorner = 3;
inline constexpr double kMinGameOpacity = 0.25;
inline constexpr double kMaxGameOpacity = 1.0;

// Takes what a decoded settings document holds over settings, key by key: a value of the wrong
// kind or a profile that fails Profile::fromJson leaves that field as it was; ranges are clamped.
// A document that is not an object changes nothing.
void applySettingsDocument(const sound::Value& document, StoredSettings& settings);

// The settings file's text: one JSON object without spaces, all twelve keys in this order: "a",
// "b", "input", "output", "microphone", "deviceTuning", "autoUpdate", "gameOverlay",
// "gameCorner", "gameOpacity", "shareUsage", "profiles".
std::string encodeSettings(const StoredSettings& settings);

// What reading the settings file found.
struct SettingsRead {
    enum class Outcome {
        kMissing,     // no file: a fresh install
        kUnreadable,  // the file exists but could not be read (permissions, a lock), or is no
                      // regular file of at most kMaxSettingsBytes (a FIFO, a folder)
        kMalformed,   // read, but not JSON or not an object
        kLoaded,
    };
    Outcome outcome = Outcome::kMissing;
    sound::Value document;  // the object when loaded
};

// The largest settings file that is read; twenty presets take a few KiB.
inline constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

// Names inside the data folder.
inline constexpr char kSettingsFileName[] = "settings.json";
inline constexpr char kSettingsTempSuffix[] = ".tmp";
inline constexpr char kSettingsBadSuffix[] = ".bad";

// Reads folder/settings.json. Blocking: runs on the settings writer's thread.
SettingsRead readSettingsFile(const QString& folder);

// Writes text as folder/settings.json so that a reader (or a crash at any moment) sees either the
// old or the new complete file: creates the folder, writes settings.json.tmp, flushes it to the
// disk, and renames it over settings.json. False on any failure. Blocking.
bool writeSettingsFile(const QString& folder, const std::string& text);

// Keeps an unusable settings.json as settings.json.bad (replacing an older one). True when there
// is no settings.json afterwards. Blocking.
bool setAsideBadSettings(const QString& folder);

}  // namespace quorvane
