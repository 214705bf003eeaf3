#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "app/src/studio/profile.h"

namespace quorvane {

// A tuned starting point for one game: its profile (with a gameId) and two Persian texts (UTF-8),
// a one-line summary of what it brings out and a tip on setting up the game.
struct GameSoundProfile {
    Profile profile;
    const char* summary;
    const char* tip;
};

// The four games in the order the panel shows them: Warzone, Counter-Strike 2, Dota 2, Deadlock.
// The same objects every call.
const std::vector<GameSoundProfile>& gameCatalogue();

// The entry whose profile's gameId is id (exact, case-sensitive), or null; also null for none.
const GameSoundProfile* forId(const std::optional<QString>& id);

// The entry's cover picture, relative to the assets folder: "assets/games/<gameId>.webp".
QString coverPath(const GameSoundProfile& entry);

// The folder that holds the covers compiled into the program ("assets/games/...").
inline constexpr char kBundledAssetsRoot[] = ":/quorvane";

// The cover read from below root (the folder that holds "assets"); a null image when the file is
// missing or cannot be decoded (no WebP image plug-in), so the panel draws its placeholder instead.
QImage loadCover(const GameSoundProfile& entry, const QString& root = kBundledAssetsRoot);

}  // namespace quorvane
