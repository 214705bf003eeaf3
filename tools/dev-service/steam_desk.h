#pragma once

// The service's side of the Steam web flow, simulated: which Steam account the browser signs in
// with (set through the control routes), and the one-time codes the browser carries back to the
// program. An exchange code is bound to the challenge the program sent and redeemed with the
// verifier behind it; a link code names a Steam account that has no account yet. Both live
// kSteamCodeLifetime seconds and are good once.

#include <QHash>
#include <QString>
#include <optional>

namespace devservice {

inline constexpr qint64 kSteamCodeLifetime = 300;
inline constexpr char kDefaultSteamId[] = "76561190000000001";

// What the simulated Steam does at the next sign-ins in the browser.
struct SteamIdentity {
    QString steamId = QString::fromLatin1(kDefaultSteamId);
    bool approves = true;  // false: Steam refuses, the browser returns with "status=error"
};

class SteamDesk {
  public:
    SteamIdentity identity;

    // A new exchange code (48 lower-case hex digits) for the account, bound to the challenge.
    QString issueExchangeCode(const QString& accountId, const QString& challenge, qint64 now);
    // A new link code for a Steam account without an account.
    QString issueLinkCode(const QString& steamId, qint64 now);

    // The account of a live exchange code whose challenge is the SHA-256 (lower-case hex) of
    // `verifier`. The code is used up whether or not the verifier matches.
    std::optional<QString> redeemExchangeCode(const QString& code, const QString& verifier,
                                              qint64 now);
    // The Steam account of a live link code, which stays live.
    std::optional<QString> linkCodeSteamId(const QString& code, qint64 now) const;
    void useLinkCode(const QString& code) { linkCodes_.remove(code); }

  private:
    struct ExchangeGrant {
        QString accountId;
        QString challenge;
        qint64 expires = 0;
    };
    struct LinkGrant {
        QString steamId;
        qint64 expires = 0;
    };
    QHash<QString, ExchangeGrant> exchangeCodes_;
    QHash<QString, LinkGrant> linkCodes_;
};

// The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
QString sha256Hex(const QString& text);

}  // namespace devservice
