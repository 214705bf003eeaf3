/*
 * Tests DesktopShellOpener against a temporary PATH folder of small shell scripts that record the
 * arguments they were started with. Each test sets PATH and XDG_CURRENT_DESKTOP through useSession
 * and calls the opener. argumentsOf then polls for the script's record file, because the program
 * runs detached and may write it after the call has returned. The SavedVariable members put both
 * variables back after each test.
 */
#include "host/platform/linux/desktop_shell_opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sound::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Saves an environment variable and puts it back when it goes.
class SavedVariable {
  public:
    // Both fixture members are built before SetUp runs, so they capture the values from before any
    // test changed them.
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) value_ = value;
    }
    // An absent variable is unset again rather than set to an empty string, so findOnPath and
    // sessionIs see the same state as before the test.
    ~SavedVariable() {
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

// A folder of stand-in programs: each writes its arguments, one a line and then "end", to
// "<its path>.args" (shell built-ins only, since PATH holds nothing else).
class ShellOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps two runs at once from sharing a folder; remove_all clears whatever
        // a crashed run left there.
        folder_ = fs::temp_directory_path() / ("qv-opener-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void addProgram(const std::string& name, bool executable = true) {
        const fs::path program = folder_ / name;
        // printf repeats its format once per argument, so each argument lands on its own line
        // followed by "end"; $0 is the script's own path, so the record sits beside the program.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" end > \"$0.args\"\n";
        // Without the execute bit the file is still a regular file on the PATH, which findOnPath
        // then rejects through its access check.
        fs::permissions(program, executable ? fs::perms::owner_all
                                            : fs::perms::owner_read | fs::perms::owner_write);
    }
    // withPath false sets PATH to an empty string, whose single empty entry findOnPath skips, so
    // no program is found at all.
    void useSession(const char* desktop, bool withPath = true) {
        ::setenv("PATH", withPath ? folder_.c_str() : "", 1);
        ::setenv("XDG_CURRENT_DESKTOP", desktop, 1);
    }

    // The arguments `name` was started with, once it has written them; none if it never ran.
    std::optional<std::vector<std::string>> argumentsOf(const std::string& name) {
        const fs::path record = folder_ / (name + ".args");
        // The detached program starts at some later time; the ten seconds bound the wait when it
        // never starts.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream file(record);
            std::vector<std::string> lines;
            for (std::string line; std::getline(file, line);)
                lines.push_back(line);
            // Only a record ending in "end" is complete; a partly written file is read again after
            // 5 ms.
            if (!lines.empty() && lines.back() == "end") {
                lines.pop_back();
                // Removing the record makes a later call for the same program wait for the next
                // launch instead of returning the old arguments.
                fs::remove(record);
                return lines;
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    SavedVariable path_{"PATH"};
    SavedVariable desktop_{"XDG_CURRENT_DESKTOP"};
    fs::path folder_;
    DesktopShellOpener opener_;
};

using Arguments = std::vector<std::string>;

TEST_F(ShellOpenerTest, SoundPagesOpenTheVolumeControlOnTheirTabs) {
    addProgram("pavucontrol");
    useSession("XFCE");
    const struct {
        SoundPage page;
        const char* tab;
    } cases[] = {
        {SoundPage::Settings, "--tab=3"},      // output devices
        {SoundPage::SpeakerSetup, "--tab=5"},  // configuration
        {SoundPage::AppVolume, "--tab=1"},     // playback
    };
    // Each case starts pavucontrol again, and argumentsOf consumes each record, so every case
    // reads its own launch.
    for (const auto& [page, tab] : cases) {
        EXPECT_TRUE(opener_.openSoundPage(0x10, page)) << tab;
        EXPECT_EQ(argumentsOf("pavucontrol"), Arguments{tab});
    }
}

TEST_F(ShellOpenerTest, TheDesktopsOwnSoundSettingsComeFirstOnThatDesktop) {
    const struct {
        const char* desktop;
        std::vector<const char*> programs;
        const char* expected;
        Arguments arguments;
    } cases[] = {
        {"ubuntu:GNOME",
         {"gnome-control-center", "pavucontrol"},
         "gnome-control-center",
         {"sound"}},
        {"GNOME", {"pavucontrol"}, "pavucontrol", {"--tab=1"}},
        {"KDE", {"kcmshell6", "pavucontrol"}, "kcmshell6", {"kcm_pulseaudio"}},
        {"KDE", {"systemsettings", "kcmshell6"}, "systemsettings", {"kcm_pulseaudio"}},
        {"XFCE", {"gnome-control-center", "pavucontrol"}, "pavucontrol", {"--tab=1"}},
    };
    for (const auto& row : cases) {
        // Clearing the folder between rows keeps the previous row's programs from being found.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* program : row.programs)
            addProgram(program);
        useSession(row.desktop);
        EXPECT_TRUE(opener_.openSoundPage(0x10, SoundPage::AppVolume)) << row.desktop;
        EXPECT_EQ(argumentsOf(row.expected), row.arguments) << row.desktop << " " << row.expected;
    }
}

TEST_F(ShellOpenerTest, NothingToOpenTheSoundPagesAnswersFalse) {
    // On XFCE the GNOME program is never tried, and pavucontrol without its execute bit is
    // skipped, so no candidate remains.
    addProgram("gnome-control-center");  // not this desktop's
    addProgram("pavucontrol", false);    // not executable
    useSession("XFCE");
    EXPECT_FALSE(opener_.openSoundPage(0x10, SoundPage::Settings));
    useSession("XFCE", false);  // an empty PATH
    EXPECT_FALSE(opener_.openSoundPage(0x10, SoundPage::Settings));
}

TEST_F(ShellOpenerTest, WebPagesGoToTheDefaultBrowser) {
    addProgram("xdg-open");
    useSession("GNOME");
    // The argument arrives byte for byte, so it was passed as one argument with no shell expanding
    // it.
    EXPECT_TRUE(opener_.openWebPage(0x10, "https://127.0.0.1:47100/login?x=1&y=$(id)"));
    EXPECT_EQ(argumentsOf("xdg-open"), Arguments{"https://127.0.0.1:47100/login?x=1&y=$(id)"});

    // Only web addresses: an option or a local file would not be what the caller meant.
    EXPECT_FALSE(opener_.openWebPage(0x10, "--help"));
    EXPECT_FALSE(opener_.openWebPage(0x10, "/etc/passwd"));
    useSession("GNOME", false);
    // A valid address still answers false when xdg-open is not on the PATH.
    EXPECT_FALSE(opener_.openWebPage(0x10, "https://127.0.0.1:47100/login"));
}

}  // namespace
}  // namespace sound::platform
