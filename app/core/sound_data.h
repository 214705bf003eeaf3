#pragma once

#include <QByteArrayView>
#include <QString>
#include <filesystem>

namespace quorvane {

// The folder in which the app keeps its files ("settings.json", "account.dpapi", "install-id").
// Windows: %LOCALAPPDATA%\Quorvane Sound, or the temporary folder when LOCALAPPDATA is not set.
// Elsewhere: $LOCALAPPDATA/Quorvane Sound when set (tests set it), else the XDG data home
// ($XDG_DATA_HOME or ~/.local/share) joined with "Quorvane Sound", so settings survive a reboot.
// Not created here: writers call ensureDataFolder first.
QString soundData();

// Creates folder with its parents; a folder this call creates, or an existing one of the user's
// own, is open to its owner only (0700). False when it cannot be made.
bool ensureDataFolder(const QString& folder);

// Writes bytes as folder/name so that a reader (or a crash at any moment) sees either the old or
// the new complete file: creates the folder, writes name + ".tmp" (a fresh file, readable by its
// owner only), flushes it to the disk and renames it over name. False on any failure, and the
// ".tmp" file is gone again. Blocking.
bool writeDataFile(const QString& folder, const QString& name, QByteArrayView bytes);

// A Qt path as the standard library's path (UTF-16 on Windows, the local encoding elsewhere).
std::filesystem::path nativeDataPath(const QString& path);

}  // namespace quorvane
