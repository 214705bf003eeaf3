#include "tools/dev-service/steam_desk.h"

#include <sodium.h>

#include <QByteArray>
#include <QCryptographicHash>

namespace devservice {
namespace {

// 24 random bytes as 48 lower-case hex digits.
QString randomCode() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

}  // namespace

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SteamDesk::issueExchangeCode(const QString& accountId, const QString& challenge,
                                     qint64 now) {
    const QString code = randomCode();
    exchangeCodes_.insert(code, ExchangeGrant{accountId, challenge, now + kSteamCodeLifetime});
    return code;
}

QString SteamDesk::issueLinkCode(const QString& steamId, qint64 now) {
    const QString code = randomCode();
    linkCodes_.insert(code, LinkGrant{steamId, now + kSteamCodeLifetime});
    return code;
}

std::optional<QString> SteamDesk::redeemExchangeCode(const QString& code, const QString& verifier,
                                                     qint64 now) {
    const auto found = exchangeCodes_.constFind(code);
    if (found == exchangeCodes_.cend()) return std::nullopt;
    const ExchangeGrant grant = *found;
    exchangeCodes_.erase(found);
    if (now >= grant.expires) return std::nullopt;
    // Both sides are 64 hex digits: compare without an early exit.
    const QByteArray expected = grant.challenge.toLatin1();
    const QByteArray given = sha256Hex(verifier).toLatin1();
    if (expected.size() != given.size() ||
        sodium_memcmp(expected.constData(), given.constData(), size_t(given.size())) != 0) {
        return std::nullopt;
    }
    return grant.accountId;
}

std::optional<QString> SteamDesk::linkCodeSteamId(const QString& code, qint64 now) const {
    const auto found = linkCodes_.constFind(code);
    if (found == linkCodes_.cend() || now >= found->expires) return std::nullopt;
    return found->steamId;
}

}  // namespace devservice
