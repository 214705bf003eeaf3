#include "app/src/studio/sound_data.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

namespace quorvane {

namespace {

const char kFolderName[] = "Quorvane Sound";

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
    if (info.isDir()) return true;
    if (!QDir().mkpath(info.absolutePath())) return false;
    // Owner-only from the start, so no other user can read the settings or the session in the
    // moment before a later chmod.
    const bool made =
        QDir().mkdir(info.absoluteFilePath(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return made || QFileInfo(folder).isDir();
}

}  // namespace quorvane
