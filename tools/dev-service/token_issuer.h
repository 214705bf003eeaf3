#pragma once

// Access tokens in JSON Web Token layout, signed with HS256 under the service's own key, and the
// random refresh tokens that renew them. A refresh token is good for one renewal: /auth/refresh
// replaces it, /auth/logout ends it.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace devservice {

// Bytes of the signing key.
inline constexpr qsizetype kSigningKeyBytes = 32;

// A fresh signing key from the system's secure random source.
QByteArray randomSigningKey();

// The key kept in `file`: read when the file holds exactly kSigningKeyBytes bytes; made, written
// readable by its owner only and returned when there is no such file. Empty, with the reason in
// `error`, when the file cannot be read or written or has another size.
QByteArray signingKeyFromFile(const QString& file, QString* error);

class AccessTokens {
  public:
    AccessTokens(QByteArray key, qint64 lifetimeSeconds)
        : key_(std::move(key)), lifetime_(lifetimeSeconds) {}

    // header.payload.signature, base64url without padding; the payload is
    // {"sub": accountId, "iat": now, "exp": now + lifetime, "jti": random}.
    QByteArray issue(const QString& accountId, qint64 now) const;

    // The "sub" of a token that carries this key's signature, the HS256 header and an integer
    // "exp" later than `now`; nothing otherwise.
    std::optional<QString> verify(const QByteArray& token, qint64 now) const;

    qint64 lifetime() const { return lifetime_; }
    // A negative lifetime issues tokens that have already expired (for tests).
    void setLifetime(qint64 seconds) { lifetime_ = seconds; }

  private:
    QByteArray key_;
    qint64 lifetime_;
};

class RefreshTokens {
  public:
    explicit RefreshTokens(qint64 lifetimeSeconds) : lifetime_(lifetimeSeconds) {}

    // A new token for the account: 32 random bytes, base64url without padding.
    QByteArray issue(const QString& accountId, qint64 now);

    // The account of a live token, which is used up: it answers nothing afterwards.
    std::optional<QString> take(const QByteArray& token, qint64 now);

    // Ends the token; true when it was live.
    bool revoke(const QByteArray& token);

    // Ends every token of the account.
    void revokeAccount(const QString& accountId);

  private:
    struct Grant {
        QString accountId;
        qint64 expires = 0;
    };
    qint64 lifetime_;
    QHash<QByteArray, Grant> grants_;  // keyed by the token's SHA-256, never the token itself
};

}  // namespace devservice
