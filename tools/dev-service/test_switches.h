#pragma once

// Test switches: per path, the service can answer with a chosen status, answer late, answer with
// a redirect, or answer a malformed body, instead of (or, for a delay, before) its own handling.
// Set from the command line or the control routes; a switch may hold for a number of answers.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "tools/dev-service/http_exchange.h"

namespace devservice {

// How a malformed answer is malformed (all of them with status 200).
enum class Malformation {
    None,
    Text,          // not JSON
    Array,         // JSON, but not an object
    BadUtf8,       // an object with a byte sequence that is not UTF-8
    ByteOrder,     // an object behind a UTF-8 byte-order mark
    Truncated,     // a length header longer than the body, and the connection closed
    Oversized,     // an object of more than 64 KiB
    Empty,         // no body at all (no tokens where tokens are expected)
    RepeatedName,  // the service's own answer with its first member named once more in front,
                   // with another value: a reader that lets the last one win sees a valid answer
};

// "text", "array", "utf8", "bom", "truncated", "oversized", "empty", "repeated".
std::optional<Malformation> malformationNamed(const QString& name);

struct TestSwitch {
    int status = 0;    // answer this status with {"error": "switched"}; 0: not set
    int delayMs = 0;   // wait this long before handling the request
    QString redirect;  // answer redirectStatus with this Location; empty: not set
    int redirectStatus = 302;
    Malformation malformation = Malformation::None;
    int times = -1;  // answers left before the switch goes; -1: until cleared

    // The answer that replaces the service's own, or nothing when the service answers itself
    // (only a delay is set, or its answer is only altered: see alter).
    std::optional<ServiceAnswer> answer() const;
    // Alters the service's own answer as the switch asks (RepeatedName); others leave it.
    void alter(ServiceAnswer& own) const;
};

// {"path", "status", "delayMs", "redirect", "redirectStatus", "malformed", "times"}, every member
// but "path" optional; nothing, with the reason in `error`, when a member is out of range.
std::optional<std::pair<QString, TestSwitch>> switchFromJson(const QJsonObject& object,
                                                             QString* error);

class SwitchBoard {
  public:
    void set(const QString& path, const TestSwitch& testSwitch) { switches_[path] = testSwitch; }
    TestSwitch& edit(const QString& path) { return switches_[path]; }
    void clear(const QString& path) { switches_.remove(path); }
    void clearAll() { switches_.clear(); }

    // The switch of `path` for one answer, counting that answer against its times.
    std::optional<TestSwitch> take(const QString& path);

  private:
    QHash<QString, TestSwitch> switches_;
};

}  // namespace devservice
