/*
 * Holds the fixed list of game sound profiles, finds an entry by its game id and gives an entry's
 * cover image path.
 */
#include "app/studio/game_catalogue.h"

#include "app/studio/studio_texts.h"

namespace quorvane {

namespace {

// Every game profile keeps the stereo image (width 1) and the limiter on.
Profile gameProfile(const char* name, const char* gameId, const BandGains& gains, double preamp) {
    return Profile(name, gains, preamp, 1.0, true, QString(gameId));
}

}  // namespace

const std::vector<GameSoundProfile>& gameCatalogue() {
    // Built once, on the first call, as a function-local static. Callers keep pointers and
    // references into it, and forId hands out addresses of its elements.
    static const std::vector<GameSoundProfile> catalogue{
        {gameProfile("Warzone", "warzone", {-8, -7, -5, -2, 0, 2.5, 3.5, 3, 0.5, -1}, -6),
         texts::kWarzoneSummary, texts::kWarzoneTip},
        {gameProfile("Counter-Strike 2", "cs2", {-5, -4.5, -3, -0.5, 1, 2.5, 3, 2, 0.5, -0.5},
                     -4.5),
         texts::kCs2Summary, texts::kCs2Tip},
        {gameProfile("Dota 2", "dota2", {-3, -3, -2, -0.5, 1, 2, 2, 1.5, 0, -0.5}, -4),
         texts::kDota2Summary, texts::kDota2Tip},
        {gameProfile("Deadlock", "deadlock", {-6, -5, -3, -1, 0.5, 2.5, 3.5, 2, 0.5, -1}, -5),
         texts::kDeadlockSummary, texts::kDeadlockTip},
    };
    return catalogue;
}

const GameSoundProfile* forId(const std::optional<QString>& id) {
    if (!id) return nullptr;
    for (const GameSoundProfile& entry : gameCatalogue())
        if (entry.profile.gameId() == id) return &entry;
    return nullptr;
}

QString coverPath(const GameSoundProfile& entry) {
    // An entry without a gameId gives "assets/games/.webp".
    return "assets/games/" + entry.profile.gameId().value_or(QString()) + ".webp";
}

}  // namespace quorvane
