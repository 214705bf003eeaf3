// Feeds arbitrary bytes to the account's strict token readings: as a whole token, as the payload
// of an access token (so that the fuzzer reaches the JSON inside without having to find base64url
// itself), as bytes that must be strict UTF-8 and as base64url text. Every reading must hold to
// its stated rule and never fault.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/account/account_tokens.h"
#include "update_manifest/sound_manifest.h"

namespace {

namespace account = quorvane::account;

// 9999-12-31T23:59:59Z in milliseconds: no accepted expiry lies beyond it.
constexpr std::int64_t kLatestExpiryMs = 253'402'300'799'000;

void require(bool condition) {
    if (!condition) std::abort();
}

bool isExpiry(std::int64_t ms) {
    return ms == 0 || (ms >= 1000 && ms <= kLatestExpiryMs && ms % 1000 == 0);
}

// The UTF-8 check agrees with the update feed's and with Qt's decoder (which takes a byte-order
// mark as one and skips it).
void checkUtf8(QByteArrayView bytes) {
    const bool strict = account::isStrictUtf8(bytes);
    const std::string_view view(bytes.data(), static_cast<std::size_t>(bytes.size()));
    require(strict == quorvane::isStrictUtf8Text(view));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    require(strict == (!decoder.hasError() && !bytes.startsWith("\xEF\xBB\xBF")));
}

bool isBase64UrlCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// What decodes is base64url with its padding whole or left out, and encodes back to text that
// decodes to the same bytes.
void checkBase64Url(QByteArrayView text) {
    const std::optional<QByteArray> decoded = account::decodeBase64Url(text);
    if (!decoded) return;
    qsizetype length = text.size();
    while (length > 0 && text[length - 1] == '=')
        --length;
    const qsizetype padding = text.size() - length;
    require(padding <= 2 && (padding == 0 || text.size() % 4 == 0));
    require(length % 4 != 1);
    for (qsizetype i = 0; i < length; ++i)
        require(isBase64UrlCharacter(text[i]));
    const QByteArray encoded =
        decoded->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    require(encoded.size() == length);
    require(account::decodeBase64Url(encoded) == decoded);
}

void checkTokenText(const QString& token) {
    bool printable = !token.isEmpty();
    for (const QChar c : token)
        printable = printable && c.unicode() >= 0x21 && c.unicode() <= 0x7E;
    require(account::isTokenText(token) == printable);
    require(account::isRefreshToken(token) ==
            (printable && token.size() <= account::kMaxRefreshTokenBytes));

    bool installId = token.size() == 32;
    for (const QChar c : token)
        installId = installId && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    require(account::isInstallId(token) == installId);
}

// The payload as an access token's middle part, with and without its padding: both read alike,
// and an expiry is read only from a strict UTF-8 JSON object.
void checkPayload(QByteArrayView payload) {
    const QByteArray encoded =
        QByteArray(payload.data(), payload.size())
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const std::int64_t expiry =
        account::accessExpiry(QString::fromLatin1("e30." + encoded + ".c2ln"));
    require(isExpiry(expiry));
    QByteArray padded = encoded;
    while (padded.size() % 4 != 0)
        padded.append('=');
    require(account::accessExpiry(QString::fromLatin1("e30." + padded)) == expiry);
    if (expiry != 0) require(account::isStrictUtf8(payload));
}

// Two moments from the input: the delay is 30 s before expiry, clamped to 1 s .. 24 h, with no
// overflow for any pair.
void checkRenewalDelay(QByteArrayView bytes) {
    if (bytes.size() < 16) return;
    std::int64_t expiry = 0;
    std::int64_t now = 0;
    std::memcpy(&expiry, bytes.data(), sizeof expiry);
    std::memcpy(&now, bytes.data() + 8, sizeof now);
    const __int128 wanted = static_cast<__int128>(expiry) - now - 30'000;
    const __int128 clamped = wanted < 1000 ? 1000 : wanted > 86'400'000 ? 86'400'000 : wanted;
    require(account::renewalDelay(expiry, now).count() == static_cast<std::int64_t>(clamped));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    checkUtf8(bytes);
    checkBase64Url(bytes);

    // Tokens reach the program as JSON text, so as UTF-8; Latin-1 gives every byte a character.
    for (const QString& token : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        checkTokenText(token);
        require(isExpiry(account::accessExpiry(token)));
    }
    checkPayload(bytes);
    checkRenewalDelay(bytes);
    return 0;
}
