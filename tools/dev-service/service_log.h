#pragma once

// The service's log (standard error, one line per event, UTC time first) and the record files
// tests read (one line per record, appended). Nothing secret goes into either, except the
// sign-in codes, which the log exists to show in development.

#include <QString>

namespace devservice {

class ServiceLog {
  public:
    // Writes "<UTC time> <text>" to standard error at once.
    void line(const QString& text) const;

    // Appends `record` and a line feed to `file` (created readable by its owner only) when a
    // file is named; a failure is logged, never fatal.
    void record(const QString& file, const QString& record) const;
};

}  // namespace devservice
