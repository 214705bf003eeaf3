#include "host/platform/linux/process_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host/platform/foreground.h"

namespace sound::platform::linux_proc {
namespace {

using namespace std::string_literals;

struct ImageCase {
    const char* executable;
    std::string commandLine;  // NUL-separated, as /proc gives it
    const char* reported;
};

TEST(ProcessImage, WineLoadersAreReportedUnderTheirWindowsExecutable) {
    const ImageCase cases[] = {
        // Proton starts the game through its 64-bit preloader with the Windows path first.
        {"/home/player/.steam/steam/steamapps/common/Proton 9.0/files/bin/wine64-preloader",
         "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Deadlock\\game\\bin\\win64\\"
         "deadlock.exe\0-dx11\0-novid\0"s,
         "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Deadlock\\game\\bin\\win64\\"
         "deadlock.exe"},
        {"/usr/lib/wine/wine64", "/usr/lib/wine/wine64\0Z:\\games\\Cs2.EXE\0"s,
         "Z:\\games\\Cs2.EXE"},
        {"/usr/bin/wine", "wine\0/home/player/games/cod.exe\0"s, "/home/player/games/cod.exe"},
        {"/opt/wine/bin/wine-preloader",
         "wine\0"s
         "dota2.exe"s,
         "dota2.exe"},  // no final NUL
        // No Windows executable on the command line: the loader itself is reported.
        {"/usr/bin/wine64-preloader", "wineserver\0--foreground\0"s, "/usr/bin/wine64-preloader"},
        {"/usr/bin/wine64-preloader", ""s, "/usr/bin/wine64-preloader"},
        {"/usr/bin/wine64-preloader", "C:\\x\\game.exe.bak\0"s, "/usr/bin/wine64-preloader"},
        // Anything else is reported as it is, whatever its arguments.
        {"/usr/games/cs2", "/usr/games/cs2\0+map\0de_dust2.exe\0"s, "/usr/games/cs2"},
        {"/usr/bin/winecfg", "C:\\x\\deadlock.exe\0"s, "/usr/bin/winecfg"},
    };
    for (const ImageCase& c : cases) {
        EXPECT_EQ(reportedImagePath(c.executable, c.commandLine), c.reported) << c.executable;
    }
}

TEST(ProcessImage, ReadsTheRunningProcessAndRefusesAMissingOne) {
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);

    std::string path;
    ASSERT_EQ(readProcessImagePath(static_cast<std::uint32_t>(::getpid()), path), kOk);
    EXPECT_EQ(path, std::string(self, static_cast<std::size_t>(length)));

    std::string untouched = "unchanged";
    EXPECT_EQ(readProcessImagePath(0, untouched), kInvalidArg);
    // Above the kernel's largest process id (2^22).
    EXPECT_EQ(readProcessImagePath(4'194'305 + 1000, untouched), kInvalidArg);
    EXPECT_EQ(untouched, "unchanged");
}

}  // namespace
}  // namespace sound::platform::linux_proc
