/*
 * Tests the executable table and the foreground tracking. The first test feeds image paths through
 * executableFileName and findSupportedGame. The fixture tests script three windows and their
 * processes on a fake foreground query and drive trackForegroundGame through focus changes,
 * restarts, window handovers, disabling and read failures. Each fixture test starts with the game
 * window in front, and the tracking state carries over from one track() call to the next, so the
 * order of calls within a test is part of what it checks.
 */
#include "host/radar/game_detection.h"

#include <gtest/gtest.h>

#include <string>

#include "host/platform/fake/fake_foreground.h"

namespace sound {
namespace {

using platform::FakeForegroundQuery;
using platform::FakeWindowScript;
using platform::kNoWindow;
using platform::WindowHandle;

// Follows the #if in the executable table: outside Windows, "cs2" and "dota2" without ".exe" are
// entries, so the expected id and name of those cases depend on the platform.
constexpr bool kNativeLinuxNames =
#if defined(_WIN32)
    false;
#else
    true;
#endif

// An unrecognised path expects id 0 and an empty name, which is what findSupportedGame's default
// SupportedGame holds.
struct DetectionCase {
    std::string imagePath;
    std::int32_t gameId;  // 0: not recognised
    const char* displayName;
};

// Names with a suffix, trailing space or prefix fail because equalsIgnoringCase first requires
// equal sizes: "cs2.exe.bak" has 11 characters against 7. Only the last path component counts, so
// "C:\cs2.exe\launcher.exe" is checked as "launcher.exe".
TEST(GameDetection, RecognisesTheTableIgnoringCaseAndNothingAfterTheName) {
    const DetectionCase cases[] = {
        {R"(C:\Games\Call of Duty\cod.exe)", 1, "Warzone / Call of Duty"},
        {R"(C:\Games\COD22.EXE)", 1, "Warzone / Call of Duty"},
        {R"(D:\cod23.Exe)", 1, "Warzone / Call of Duty"},
        {R"(C:\Steam\steamapps\common\Counter-Strike Global Offensive\game\bin\win64\Cs2.exe)", 2,
         "Counter-Strike 2"},
        {R"(C:\Steam\dota 2 beta\game\bin\win64\DOTA2.exe)", 3, "Dota 2"},
        {R"(C:\Steam\Deadlock\game\bin\win64\deadlock.exe)", 4, "Deadlock"},
        {R"(C:\Steam\Deadlock\game\bin\win64\Project8.EXE)", 4, "Deadlock"},
        {"deadlock.exe", 4, "Deadlock"},  // no folder: the whole path is the name
        {"/home/player/Games/Deadlock/deadlock.exe", 4, "Deadlock"},
        {R"(C:\Games\cs2.exe.bak)", 0, ""},
        {R"(C:\Games\cs2.exe )", 0, ""},
        {R"(C:\Games\cs2.exe:stream)", 0, ""},
        {R"(C:\Games\xcs2.exe)", 0, ""},
        {R"(C:\Games\cs2.exe\)", 0, ""},  // the file-name part is empty
        {R"(C:\cs2.exe\launcher.exe)", 0, ""},
        {"", 0, ""},
        {"/usr/lib/games/steam/cs2", kNativeLinuxNames ? 2 : 0,
         kNativeLinuxNames ? "Counter-Strike 2" : ""},
        {"/home/player/.steam/dota 2 beta/game/dota/bin/linuxsteamrt64/Dota2",
         kNativeLinuxNames ? 3 : 0, kNativeLinuxNames ? "Dota 2" : ""},
        {"/usr/games/cs2-server", 0, ""},
        {"/usr/games/deadlock", 0, ""},  // only cs2 and dota2 have native builds
    };
    // The path is streamed into each expectation so a failure names its case.
    for (const DetectionCase& c : cases) {
        const SupportedGame game = findSupportedGame(executableFileName(c.imagePath));
        EXPECT_EQ(game.gameId, c.gameId) << c.imagePath;
        EXPECT_EQ(game.displayName, c.displayName) << c.imagePath;
    }
}

constexpr WindowHandle kGameWindow = 0x1001;
constexpr WindowHandle kHostWindow = 0x2002;
constexpr WindowHandle kBrowserWindow = 0x3003;
constexpr std::uint32_t kGamePid = 4100;
constexpr std::uint32_t kHostPid = 4200;
constexpr std::uint32_t kBrowserPid = 4300;

// A desktop with a game, the host's own window and a browser, the game in front.
class ForegroundTrackingTest : public ::testing::Test {
  protected:
    // The host's executable is not in the table, so detection run on the host window would find
    // nothing; the tests that keep the game selected show that detection was skipped.
    ForegroundTrackingTest() {
        query.setWindow(kGameWindow, FakeWindowScript{.processId = kGamePid});
        query.setWindow(kHostWindow, FakeWindowScript{.processId = kHostPid});
        query.setWindow(kBrowserWindow, FakeWindowScript{.processId = kBrowserPid});
        query.setProcess(kGamePid, R"(C:\Steam\Deadlock\game\bin\win64\deadlock.exe)");
        query.setProcess(kHostPid, R"(C:\Program Files\Quorvane Sound\quorvane_sound.exe)");
        query.setProcess(kBrowserPid, R"(C:\Program Files\Browser\browser.exe)");
        query.setForeground(kGameWindow);
    }

    // Always passes kHostWindow as the host window; enabled defaults to true.
    GameMatch track(bool enabled = true) {
        return trackForegroundGame(tracking, query, enabled, kHostWindow);
    }

    FakeForegroundQuery query;
    ForegroundTracking tracking;
};

// lastForeground starts as kNoWindow, so the first call sees a change and detects.
// detectForegroundGame, which uses no tracking, must agree.
TEST_F(ForegroundTrackingTest, FindsTheGameInFront) {
    const GameMatch match = track();
    EXPECT_EQ(match, (GameMatch{"Deadlock", 4, kGamePid, kGameWindow, true}));
    EXPECT_EQ(tracking.lastForeground, kGameWindow);
    EXPECT_EQ(detectForegroundGame(query), match);
}

TEST_F(ForegroundTrackingTest, HostWindowInFrontKeepsTheGameAndAnotherWindowDropsIt) {
    ASSERT_TRUE(track().found);

    query.setForeground(kHostWindow);
    const GameMatch kept = track();
    EXPECT_TRUE(kept.found);
    EXPECT_EQ(kept.processId, kGamePid);
    EXPECT_EQ(kept.window, kGameWindow);
    EXPECT_EQ(tracking.lastForeground, kHostWindow);

    query.setForeground(kBrowserWindow);
    EXPECT_FALSE(track().found);

    // Back through the host's window the browser's "no game" stays.
    query.setForeground(kHostWindow);
    // The host window skips detection, so the match stays the browser's not-found result.
    EXPECT_FALSE(track().found);
}

TEST_F(ForegroundTrackingTest, NoWindowInFrontDropsTheGame) {
    ASSERT_TRUE(track().found);
    query.setForeground(kNoWindow);
    EXPECT_FALSE(track().found);
    EXPECT_EQ(tracking.lastForeground, kNoWindow);
}

// With hostWindow kNoWindow, the front == kNoWindow arm still runs detection and empties the
// match; without it, front == hostWindow would keep the game.
TEST_F(ForegroundTrackingTest, NoWindowInFrontIsNotTakenForAHostWithoutAWindow) {
    ASSERT_TRUE(track().found);
    query.setForeground(kNoWindow);
    EXPECT_FALSE(trackForegroundGame(tracking, query, true, kNoWindow).found);
}

TEST_F(ForegroundTrackingTest, RestartedGameIsDroppedUntilItsNewWindowComesToTheFront) {
    ASSERT_TRUE(track().found);
    query.setForeground(kHostWindow);
    ASSERT_TRUE(track().found);

    // The game restarts while the host is in front: the old window is gone, a new one appears
    // under a new process id.
    constexpr WindowHandle kNewGameWindow = 0x1005;
    constexpr std::uint32_t kNewGamePid = 5100;
    query.closeWindow(kGameWindow);
    query.setWindow(kNewGameWindow, FakeWindowScript{.processId = kNewGamePid});
    query.setProcess(kNewGamePid, R"(C:\Steam\Deadlock\game\bin\win64\deadlock.exe)");
    // The host stays in front, so no detection runs; the check on the stored window no longer
    // yields kGamePid and clears found.
    EXPECT_FALSE(track().found);
    // A repeat call keeps not-found: the front is unchanged, and the check runs only while found
    // is set.
    EXPECT_FALSE(track().found);

    query.setForeground(kNewGameWindow);
    EXPECT_EQ(track(), (GameMatch{"Deadlock", 4, kNewGamePid, kNewGameWindow, true}));
}

TEST_F(ForegroundTrackingTest, WindowHandedToAnotherProcessDropsTheGame) {
    ASSERT_TRUE(track().found);
    query.setWindow(kGameWindow, FakeWindowScript{.processId = kBrowserPid});
    // The same window now reports another pid, so the pid comparison drops the game.
    EXPECT_FALSE(track().found);
}

TEST_F(ForegroundTrackingTest, DetectionRunsOnlyWhenTheFrontWindowChanges) {
    ASSERT_TRUE(track().found);
    // processImagePath is read only by detection, so its count counts detections.
    EXPECT_EQ(query.calls().processImagePath, 1u);
    track();
    track();
    EXPECT_EQ(query.calls().processImagePath, 1u);

    // A game dropped by the window check is not found again while the same window stays in front.
    query.setWindow(kGameWindow, FakeWindowScript{.processId = kBrowserPid});
    EXPECT_FALSE(track().found);
    query.setWindow(kGameWindow, FakeWindowScript{.processId = kGamePid});
    // Restoring the pid does not revive the game: found is already false and the front has not
    // changed.
    EXPECT_FALSE(track().found);
    EXPECT_EQ(query.calls().processImagePath, 1u);

    // Another window in front and back again runs detection anew.
    query.setForeground(kBrowserWindow);
    EXPECT_FALSE(track().found);
    query.setForeground(kGameWindow);
    EXPECT_TRUE(track().found);
    // Three detections: the first call, the browser and the game again.
    EXPECT_EQ(query.calls().processImagePath, 3u);
}

TEST_F(ForegroundTrackingTest, DisabledDropsTheGameAndForgetsTheFrontWindow) {
    ASSERT_TRUE(track().found);
    const auto foregroundCalls = query.calls().foregroundWindow;

    // Disabled, the front is forced to kNoWindow without calling foregroundWindow, which also
    // resets lastForeground.
    EXPECT_FALSE(track(false).found);
    EXPECT_EQ(tracking.lastForeground, kNoWindow);
    EXPECT_EQ(query.calls().foregroundWindow, foregroundCalls);  // not even asked

    // Switching back on finds the game again although its window never left the front.
    EXPECT_TRUE(track(true).found);
}

TEST_F(ForegroundTrackingTest, UnreadableWindowOrProcessIsNotAGame) {
    query.setWindow(kGameWindow,
                    FakeWindowScript{.processId = kGamePid, .processIdResult = kInvalidWindow});
    EXPECT_FALSE(track().found);

    query.setWindow(kGameWindow, FakeWindowScript{.processId = kGamePid});
    query.failProcess(kGamePid, kAccessDenied);
    // The game window is already lastForeground, so the front moves away and back to force a new
    // detection, which now fails at the image path.
    query.setForeground(kBrowserWindow);
    track();
    query.setForeground(kGameWindow);
    EXPECT_EQ(track(), GameMatch{});

    query.setForeground(kBrowserWindow);
    // A readable process whose executable is not in the table also yields an all-default
    // GameMatch.
    EXPECT_EQ(track(), GameMatch{});  // a window that is not a game
}

}  // namespace
}  // namespace sound
