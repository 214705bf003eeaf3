#pragma once

// The SMS codes of mobile sign-in: five digits, the newest one per number is the one that counts,
// good for a limited time and for one sign-in. More than kCodesPerMinute requests for one number
// within a minute are refused, and a code dies after kWrongGuesses wrong tries, so that the
// 100,000 possible codes cannot be walked through.

#include <QHash>
#include <QString>
#include <deque>
#include <optional>

namespace devservice {

inline constexpr int kCodesPerMinute = 5;
inline constexpr int kWrongGuesses = 5;

class CodeDesk {
  public:
    explicit CodeDesk(qint64 codeLifetimeSeconds) : lifetime_(codeLifetimeSeconds) {}

    // A new code for `phone` (which replaces any earlier one), or nothing when the number has
    // had kCodesPerMinute codes within the last 60 seconds.
    std::optional<QString> request(const QString& phone, qint64 now);

    // True when `code` is the live code of `phone`; the code is then used up. A wrong code
    // counts against the live one.
    bool redeem(const QString& phone, const QString& code, qint64 now);

  private:
    struct Pending {
        QString code;
        qint64 expires = 0;
        int wrongGuesses = 0;
    };
    qint64 lifetime_;
    QHash<QString, Pending> pending_;
    QHash<QString, std::deque<qint64>> requests_;  // times of the granted requests, oldest first
};

}  // namespace devservice
