/*
 * Finds a process's executable through /proc/<pid>/exe and, when that executable is a Wine loader,
 * reports the first ".exe" argument of its command line instead. readlink's result is fitted by
 * doubling a buffer, and errno values become result codes through resultOfErrno.
 */
#include "host/platform/linux/process_image.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "host/platform/foreground.h"

namespace sound::platform::linux_proc {

namespace {

// Compared with the last path component only, exactly and case-sensitively, so "winecfg" does not
// match.
constexpr std::string_view kWineLoaders[] = {"wine", "wine64", "wine-preloader",
                                             "wine64-preloader"};

// Readlink refuses to say how long the target is, so the buffer grows until the link fits.
constexpr std::size_t kFirstLinkBuffer = 256;    // bytes
constexpr std::size_t kLongestLink = 64 * 1024;  // bytes, far beyond PATH_MAX

bool endsWithExeIgnoringCase(std::string_view text) noexcept {
    constexpr std::string_view kSuffix = ".exe";
    if (text.size() < kSuffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - kSuffix.size());
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        // Lowers ASCII letters only: "Cs2.EXE" matches, while "game.exe.bak" fails because its
        // last four characters are ".bak".
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? tail[i] - 'A' + 'a' : tail[i];
        if (c != kSuffix[i]) return false;
    }
    return true;
}

HResult resultOfErrno(int error) noexcept {
    switch (error) {
        // The /proc entry of a process that does not exist or has ended reads as an invalid
        // argument.
        case ENOENT:
        case ESRCH:
            return kInvalidArg;
        case EACCES:
        case EPERM:
            return kAccessDenied;
        default:
            return kFail;
    }
}

}  // namespace

bool isWineLoader(std::string_view executablePath) noexcept {
    const std::size_t slash = executablePath.find_last_of('/');
    const std::string_view name =
        slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    for (const std::string_view loader : kWineLoaders) {
        if (name == loader) return true;
    }
    return false;
}

std::string reportedImagePath(std::string_view executablePath, std::string_view commandLine) {
    if (!isWineLoader(executablePath)) return std::string(executablePath);
    while (!commandLine.empty()) {
        const std::size_t end = commandLine.find('\0');
        const std::string_view argument = commandLine.substr(0, end);
        if (endsWithExeIgnoringCase(argument)) return std::string(argument);
        // An unterminated last argument is still tested, because find returns npos and substr
        // takes the rest; the loop then stops.
        if (end == std::string_view::npos) break;
        commandLine.remove_prefix(end + 1);
    }
    return std::string(executablePath);
}

HResult readProcessImagePath(std::uint32_t processId, std::string& path) {
    if (processId == 0) return kInvalidArg;
    const std::string folder = "/proc/" + std::to_string(processId);
    const std::string exeLink = folder + "/exe";

    std::string executable(kFirstLinkBuffer, '\0');
    for (;;) {
        const ssize_t length = ::readlink(exeLink.c_str(), executable.data(), executable.size());
        if (length < 0) return resultOfErrno(errno);
        // readlink neither terminates nor reports the full length, so a result that fills the
        // buffer may be cut short; for example, 256 bytes read into 256 leads to a retry with 512.
        if (static_cast<std::size_t>(length) < executable.size()) {
            executable.resize(static_cast<std::size_t>(length));
            break;
        }
        // Doubling from 256 up to 65536 allows at most nine reads before giving up.
        if (executable.size() >= kLongestLink) return kFail;
        executable.resize(executable.size() * 2);
    }

    std::string commandLine;
    // Only loaders have their command line read; for any other process the empty string is never
    // examined.
    if (isWineLoader(executable)) {
        std::ifstream file(folder + "/cmdline", std::ios::binary);
        if (!file) return kFail;
        commandLine.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // path is written only here, so every failure above leaves the caller's string unchanged.
    path = reportedImagePath(executable, commandLine);
    return kOk;
}

}  // namespace sound::platform::linux_proc
