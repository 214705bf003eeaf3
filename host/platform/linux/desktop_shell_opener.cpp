#include "host/platform/linux/desktop_shell_opener.h"

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sound::platform {
namespace {

// One way to open a page: a program and its arguments.
struct Launch {
    const char* program;
    std::vector<const char*> arguments;
};

// The full path of `program` in a directory of the PATH, or none. Empty PATH entries (which
// would mean the working directory) are skipped.
std::optional<std::string> findOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    const std::string_view entries(path);
    std::size_t start = 0;
    while (start <= entries.size()) {
        const std::size_t end = std::min(entries.find(':', start), entries.size());
        const std::string_view directory = entries.substr(start, end - start);
        start = end + 1;
        if (directory.empty()) continue;
        std::error_code error;
        const std::filesystem::path candidate = std::filesystem::path(directory) / program;
        if (std::filesystem::is_regular_file(candidate, error) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

// True when XDG_CURRENT_DESKTOP (a colon-separated list) names `desktop`.
bool sessionIs(std::string_view desktop) {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    if (current == nullptr) return false;
    const QStringList names = QString::fromUtf8(current).split(u':');
    return names.contains(QString::fromUtf8(desktop.data(), static_cast<qsizetype>(desktop.size())),
                          Qt::CaseInsensitive);
}

// Starts the first of `launches` whose program is on the PATH, detached from this process.
bool startFirstFound(const std::vector<Launch>& launches) {
    for (const Launch& launch : launches) {
        const std::optional<std::string> program = findOnPath(launch.program);
        if (!program) continue;
        QStringList arguments;
        for (const char* argument : launch.arguments)
            arguments << QString::fromUtf8(argument);
        // Found but failing to start (not executable after all, out of processes): a later
        // choice would open a different page, so the answer is false.
        return QProcess::startDetached(QString::fromStdString(*program), arguments);
    }
    return false;
}

// The volume control's tab for a page: 1 playback, 3 output devices, 5 configuration.
const char* volumeControlTab(SoundPage page) {
    switch (page) {
        case SoundPage::Settings:
            return "--tab=3";
        case SoundPage::SpeakerSetup:
            return "--tab=5";
        case SoundPage::AppVolume:
            return "--tab=1";
    }
    return "--tab=3";
}

}  // namespace

bool DesktopShellOpener::openWebPage(WindowHandle, std::string_view url) {
    // Only web addresses: anything else could read as an option or a local file to xdg-open.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    const std::string address(url);
    return startFirstFound({{"xdg-open", {address.c_str()}}});
}

bool DesktopShellOpener::openSoundPage(WindowHandle, SoundPage page) {
    std::vector<Launch> launches;
    if (sessionIs("GNOME")) launches.push_back({"gnome-control-center", {"sound"}});
    if (sessionIs("KDE")) {
        launches.push_back({"systemsettings", {"kcm_pulseaudio"}});
        launches.push_back({"kcmshell6", {"kcm_pulseaudio"}});
        launches.push_back({"systemsettings5", {"kcm_pulseaudio"}});
        launches.push_back({"kcmshell5", {"kcm_pulseaudio"}});
    }
    launches.push_back({"pavucontrol", {volumeControlTab(page)}});
    return startFirstFound(launches);
}

std::unique_ptr<ShellOpener> createShellOpener() {
    return std::make_unique<DesktopShellOpener>();
}

}  // namespace sound::platform
