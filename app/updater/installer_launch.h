#pragma once

// Starting a verified installer so that the file that starts is the file that was checked: the
// file is opened once (Windows: without write or delete sharing, held until the process exists;
// Linux: without following links), checked again through that handle (length, SHA-256 digest) and
// started from it with its absolute path as the program and the arguments as a vector, never
// through a shell. UI thread.

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace quorvane {

class UpdateFailure;

// Opens path, checks that it holds exactly size bytes whose SHA-256 digest (lower-case hex) is
// sha256, and starts it with arguments, not waiting for it. Raises UpdateFailure("Package changed")
// when the file is not the one expected and UpdateFailure("Installer did not start") when the
// system refuses to start it.
void launchVerifiedInstaller(const QString& path, qint64 size, const QString& sha256,
                             const QStringList& arguments);

}  // namespace quorvane
