#include "app/core/sound_data.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvane {

namespace {

const char kFolderName[] = "Quorvane Sound";

// Flushes the file's data from the system's cache to the disk.
bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Makes a rename inside folder durable; where the system cannot, the rename stands anyway.
void syncFolder(const QString& folder) {
#ifndef Q_OS_WIN
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
#else
    Q_UNUSED(folder);
#endif
}

// Takes every permission of the group and of others off an existing folder of the user's own
// (one an earlier version, a backup tool or the user made with the usual 0755), so that the
// session and the settings in it are the user's alone. A folder of another user is left as it is.
void closeToOthers(const QString& folder) {
#ifndef Q_OS_WIN
    const QByteArray path = QFile::encodeName(folder);
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) == 0)
        return;
    ::chmod(path.constData(), status.st_mode & 0700);
#else
    Q_UNUSED(folder);
#endif
}

}  // namespace

QString soundData() {
    const QString localAppData = qEnvironmentVariable("LOCALAPPDATA");
#ifdef Q_OS_WIN
    const QString base = localAppData.isEmpty() ? QDir::tempPath() : localAppData;
    return base + "\\" + kFolderName;
#else
    if (!localAppData.isEmpty()) return localAppData + "/" + kFolderName;
    // GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share when that is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
           kFolderName;
#endif
}

bool ensureDataFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) {
        closeToOthers(folder);
        return true;
    }
    if (!QDir().mkpath(info.absolutePath())) return false;
    // Owner-only from the start, so no other user can read the settings or the session in the
    // moment before a later chmod.
    const bool made =
        QDir().mkdir(info.absoluteFilePath(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return made || QFileInfo(folder).isDir();
}

std::filesystem::path nativeDataPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

bool writeDataFile(const QString& folder, const QString& name, QByteArrayView bytes) {
    if (!ensureDataFolder(folder)) return false;
    const QString target = folder + "/" + name;
    const QString temporary = target + ".tmp";
    {
        // A leftover of an interrupted write goes first: opening it again would keep whatever
        // permissions it had, while a fresh file is owner-only from its first moment.
        QFile::remove(temporary);
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
        if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush() ||
            !syncToDisk(file)) {
            file.close();
            file.remove();
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(nativeDataPath(temporary), nativeDataPath(target), error);
    if (error) {
        QFile::remove(temporary);
        return false;
    }
    syncFolder(folder);
    return true;
}

}  // namespace quorvane
