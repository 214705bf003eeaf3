/*
 * Issues and checks HS256-signed access tokens in JWT layout, and keeps one-use refresh tokens. An
 * access token's signature is an HMAC-SHA-256 of "header.payload" under the service key. verify
 * checks that signature before any JSON is parsed, and each part must be canonical unpadded
 * base64url. Refresh tokens are random and kept only as their SHA-256 in grants_, so take, revoke
 * and revokeAccount all match on that digest.
 */
#include "tools/dev-service/token_issuer.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace devservice {
namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    return bytes;
}

QByteArray signature(const QByteArray& key, const QByteArray& signedPart) {
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()),
                                static_cast<size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state,
                                  reinterpret_cast<const unsigned char*>(signedPart.constData()),
                                  static_cast<unsigned long long>(signedPart.size()));
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

// Characters outside the base64url alphabet are refused, and so is any text that re-encoding would
// not give back. "AA==" fails because encoding omits padding. "AB" fails because its unused low
// bits are set, although it decodes to the same zero byte as "AA".
std::optional<QByteArray> decodeStrict(const QByteArray& text) {
    const auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    // Only the canonical form: the text must be what encoding the bytes gives back.
    if (result.decoded.toBase64(kBase64Url) != text) return std::nullopt;
    return result.decoded;
}

std::optional<QJsonObject> jsonPart(const QByteArray& part) {
    const auto bytes = decodeStrict(part);
    if (!bytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

QByteArray fingerprint(const QByteArray& token) {
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

}  // namespace

QByteArray randomSigningKey() {
    return randomBytes(kSigningKeyBytes);
}

QByteArray signingKeyFromFile(const QString& file, QString* error) {
    QFile in(file);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the key file %1: %2").arg(file, in.errorString());
            return {};
        }
        // Reading one byte past the key size makes an overlong file detectable: 33 bytes read give
        // size 33, not 32, and a short file fails the same test.
        const QByteArray key = in.read(kSigningKeyBytes + 1);
        if (key.size() != kSigningKeyBytes) {
            *error = QStringLiteral("the key file %1 must hold exactly %2 bytes")
                         .arg(file)
                         .arg(kSigningKeyBytes);
            return {};
        }
        return key;
    }
    const QByteArray key = randomSigningKey();
    // QSaveFile writes to a temporary file and replaces the target only on commit, with owner-only
    // permissions set first, so a failed write leaves no partial key file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || out.write(key) != key.size() ||
        !out.commit()) {
        *error = QStringLiteral("cannot write the key file %1: %2").arg(file, out.errorString());
        return {};
    }
    return key;
}

QByteArray AccessTokens::issue(const QString& accountId, qint64 now) const {
    const QByteArray header = QJsonDocument(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(kBase64Url);
    const QJsonObject claims{
        {"sub", accountId},
        {"iat", now},
        {"exp", now + lifetime_},
        {"jti", QString::fromLatin1(randomBytes(12).toHex())},
    };
    const QByteArray payload =
        QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray signedPart = header + '.' + payload;
    return signedPart + '.' + signature(key_, signedPart).toBase64(kBase64Url);
}

std::optional<QString> AccessTokens::verify(const QByteArray& token, qint64 now) const {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) return std::nullopt;
    const auto mac = decodeStrict(parts[2]);
    if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
    const QByteArray expected = signature(key_, parts[0] + '.' + parts[1]);
    // sodium_memcmp takes the same time wherever the bytes differ; the size test above guarantees
    // both sides hold a full MAC.
    if (sodium_memcmp(mac->constData(), expected.constData(), crypto_auth_hmacsha256_BYTES) != 0) {
        return std::nullopt;
    }
    const auto header = jsonPart(parts[0]);
    const auto claims = jsonPart(parts[1]);
    if (!header || !claims || header->value("alg") != QLatin1String("HS256")) return std::nullopt;
    const QJsonValue exp = claims->value("exp");
    const QJsonValue sub = claims->value("sub");
    // exp must be a whole JSON number: 1040.5 converts to 0 through toInteger and fails the
    // comparison.
    if (!exp.isDouble() || exp.toDouble() != static_cast<double>(exp.toInteger()) ||
        !sub.isString()) {
        return std::nullopt;
    }
    // Expiry is inclusive: a token is dead at the second its exp equals now.
    if (exp.toInteger() <= now) return std::nullopt;
    return sub.toString();
}

QByteArray RefreshTokens::issue(const QString& accountId, qint64 now) {
    const QByteArray token = randomBytes(32).toBase64(kBase64Url);
    grants_.insert(fingerprint(token), Grant{accountId, now + lifetime_});
    return token;
}

std::optional<QString> RefreshTokens::take(const QByteArray& token, qint64 now) {
    const auto it = grants_.constFind(fingerprint(token));
    if (it == grants_.cend()) return std::nullopt;
    const Grant grant = it.value();
    // The grant is erased before the expiry test, so an expired token that is presented is removed
    // too.
    grants_.erase(it);
    if (grant.expires <= now) return std::nullopt;
    return grant.accountId;
}

bool RefreshTokens::revoke(const QByteArray& token) {
    // Only presence is tested, so an expired grant not yet taken still counts as live here.
    return grants_.remove(fingerprint(token)) > 0;
}

void RefreshTokens::revokeAccount(const QString& accountId) {
    // Scans every grant, because grants_ is keyed by digest and not by account.
    grants_.removeIf([&](const auto& entry) { return entry.value().accountId == accountId; });
}

}  // namespace devservice
