#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/studio/profile.h"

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

}  // namespace quorvane
