/*
 * ServiceLog writes UTC-timestamped lines to stderr and appends records to named files.
 */
#include "tools/dev-service/service_log.h"

#include <QDateTime>
#include <QFile>
#include <cstdio>

namespace devservice {

void ServiceLog::line(const QString& text) const {
    const QByteArray bytes = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                             ' ' + text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void ServiceLog::record(const QString& file, const QString& record) const {
    // An empty file name turns recording off without any message.
    if (file.isEmpty()) return;
    QFile out(file);
    const bool existed = out.exists();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // A file that cannot be opened is reported in the log and the record is lost.
        line(QStringLiteral("cannot write the record file %1: %2").arg(file, out.errorString()));
        return;
    }
    // Only a newly created file gets owner-only permissions.
    if (!existed) out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(record.toUtf8() + '\n');
    out.close();
}

}  // namespace devservice
