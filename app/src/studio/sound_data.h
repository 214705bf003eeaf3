#pragma once

#include <QString>

namespace quorvane {

// The folder in which the app keeps its files ("settings.json", "account.dpapi", "install-id").
// Windows: %LOCALAPPDATA%\Quorvane Sound, or the temporary folder when LOCALAPPDATA is not set.
// Elsewhere: $LOCALAPPDATA/Quorvane Sound when set (tests set it), else the XDG data home
// ($XDG_DATA_HOME or ~/.local/share) joined with "Quorvane Sound", so settings survive a reboot.
// Not created here: writers call ensureDataFolder first.
QString soundData();

// Creates folder with its parents; a folder this call creates is readable by its owner only.
// False when it cannot be made.
bool ensureDataFolder(const QString& folder);

}  // namespace quorvane
