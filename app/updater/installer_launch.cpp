/*
 * Checks an installer file and starts it from the same open handle or descriptor. Each platform
 * branch opens the path once, rejects links, and hands a positional-read lambda to checkContents,
 * which hashes the file in 64 KiB blocks and compares its length and hex digest. On Windows the
 * handle's sharing mode keeps writers and deleters out while CreateProcessW starts the path. On
 * other systems the descriptor itself is executed by fexecve in a detached grandchild. A mismatch
 * or read error throws "Package changed", and a refused start throws "Installer did not start".
 */
#include "app/updater/installer_launch.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "app/updater/update_fetch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quorvane {
namespace {

// Shared exit for every mismatch and every read error, so callers see a failed read the same way
// as altered contents.
[[noreturn]] void changed() {
    throw UpdateFailure("Package changed");
}

// Reads the whole file through read(offset, buffer, count) and compares length and digest.
template <typename ReadAt>
void checkContents(qint64 size, const QString& sha256, ReadAt readAt) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(1 << 16);
    qint64 offset = 0;
    for (;;) {
        const qint64 got = readAt(offset, buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0) changed();
        if (got == 0) break;
        hash.addData(QByteArrayView(buffer.data(), got));
        offset += got;
        // Stops as soon as the file runs past the expected length: with size 100 and a first read
        // of 120 bytes it throws without finishing the hash.
        if (offset > size) changed();
    }
    // Comparison is case-sensitive against toHex's lower-case output, so an upper-case sha256
    // never matches.
    if (offset != size || QString::fromLatin1(hash.result().toHex()) != sha256) changed();
}

}  // namespace

#ifdef _WIN32

void launchVerifiedInstaller(const QString& path, qint64 size, const QString& sha256,
                             const QStringList& arguments) {
    // The same absolute, backslash-separated path is used both to open the file and as the program
    // name for CreateProcessW.
    const std::wstring file = QFileInfo(path).absoluteFilePath().replace('/', '\\').toStdWString();
    // No write or delete sharing: nobody changes or swaps the file until the process exists.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) changed();
    struct Closer {
        HANDLE handle;
        // Closes the handle on every exit, including throws from checkContents, and only after
        // CreateProcessW has returned, so the sharing restriction covers the start.
        ~Closer() { CloseHandle(handle); }
    } closer{handle};
    BY_HANDLE_FILE_INFORMATION info{};
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, and the attribute
    // test then refuses it.
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        changed();
    }
    checkContents(size, sha256, [handle](qint64 offset, char* buffer, qint64 count) -> qint64 {
        OVERLAPPED at{};
        // Splits the offset into 32-bit halves: offset 0x100000000 gives Offset 0 and OffsetHigh
        // 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        // End of file maps to 0, which ends checkContents' loop. Any other error maps to -1.
        if (!ReadFile(handle, buffer, static_cast<DWORD>(count), &read, &at))
            return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
        return read;
    });
    // The command line as the C runtime splits it: every argument quoted (ours have no quotes).
    std::wstring command = L"\"" + file + L"\"";
    for (const QString& argument : arguments)
        command += L" \"" + argument.toStdWString() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw UpdateFailure("Installer did not start");
    }
    // Both returned handles are closed at once because the installer is not waited on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

#else

void launchVerifiedInstaller(const QString& path, qint64 size, const QString& sha256,
                             const QStringList& arguments) {
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // O_NOFOLLOW makes open fail when the final path component is a symbolic link.
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) changed();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // Only regular files pass, so a directory or device at the path is refused.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) changed();
    checkContents(size, sha256, [fd](qint64 offset, char* buffer, qint64 count) -> qint64 {
        ssize_t got;
        // Retries only reads interrupted by a signal. Other errors return -1.
        do {
            got = ::pread(fd, buffer, static_cast<size_t>(count), offset);
        } while (got < 0 && errno == EINTR);
        return got;
    });

    // Everything the child needs is made before fork: it may only call async-signal-safe
    // functions.
    std::vector<QByteArray> words{file};
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    // argv points into the buffers held by words, so words must stay alive through fork and exec.
    // The trailing null ends the vector as exec requires.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int report[2];
    // The pipe is close-on-exec, so a successful exec closes the grandchild's write end and a
    // failed exec writes its errno into it.
    if (::pipe2(report, O_CLOEXEC) != 0) throw UpdateFailure("Installer did not start");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        throw UpdateFailure("Installer did not start");
    }
    if (child == 0) {
        // A grandchild runs the installer, so it never waits as our zombie; the checked
        // descriptor is what runs.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            ::fexecve(fd, argv.data(), environ);
            const int error = errno;
            [[maybe_unused]] ssize_t ignored = ::write(report[1], &error, sizeof(error));
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int childStatus = 0;
    // Reaps the intermediate child, retrying when a signal interrupts the wait.
    while (::waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        // Returns once every write end is closed: the parent's above, the child's at its exit, the
        // grandchild's at exec or exit. Zero bytes means the exec succeeded, and sizeof(int) bytes
        // carries its errno.
        got = ::read(report[0], &error, sizeof(error));
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Nothing came through the pipe: it closed on a successful exec.
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0 || got != 0)
        throw UpdateFailure("Installer did not start");
}

#endif

}  // namespace quorvane
