#include "app/account/account_tokens.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <limits>
#include <string_view>

#include "channel/json.h"
#include "channel/value.h"

namespace quorvane::account {

namespace {

// 9999-12-31T23:59:59Z: no real expiry lies beyond it, and seconds up to it times 1,000 fit in
// 64 bits with room to spare.
constexpr std::int64_t kLatestExpirySeconds = 253'402'300'799;

// The length of the sequence a UTF-8 lead byte starts, or 0 for a byte that cannot lead.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;  // a continuation byte, an overlong two-byte lead (C0, C1) or beyond U+10FFFF
}

}  // namespace

bool isStrictUtf8(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int length = sequenceLength(data[i]);
        if (length == 0 || size - i < length) return false;
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) return false;
        }
        if (length >= 3) {
            // The second byte's range rules out overlong forms, surrogates and values above
            // U+10FFFF.
            const unsigned char second = data[i + 1];
            if (data[i] == 0xE0 && second < 0xA0) return false;
            if (data[i] == 0xED && second > 0x9F) return false;
            if (data[i] == 0xF0 && second < 0x90) return false;
            if (data[i] == 0xF4 && second > 0x8F) return false;
        }
        i += length;
    }
    return true;
}

std::optional<QByteArray> decodeBase64Url(QByteArrayView text) {
    QByteArray padded = text.toByteArray();
    if (padded.size() % 4 == 1) return std::nullopt;
    // Padding is added only where the encoder left it out; given padding must then be complete.
    if (!padded.contains('=')) {
        while (padded.size() % 4 != 0)
            padded.append('=');
    }
    auto decoded = QByteArray::fromBase64Encoding(
        padded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
    return std::move(decoded.decoded);
}

bool isTokenText(const QString& token) {
    if (token.isEmpty()) return false;
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    }
    return true;
}

bool isRefreshToken(const QString& token) {
    // Printable ASCII: one byte per character.
    return isTokenText(token) && token.size() <= kMaxRefreshTokenBytes;
}

std::int64_t accessExpiry(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2) return 0;
    const std::optional<QByteArray> payload = decodeBase64Url(parts[1].toLatin1());
    if (!payload || !isStrictUtf8(*payload)) return 0;
    try {
        const sound::Value document =
            sound::parseJson(std::string_view(payload->constData(), payload->size()),
                             sound::JsonNumbers::kIntegersKept, sound::JsonNames::kUnique);
        if (!document.is<sound::ValueMap>()) return 0;
        const auto& members = document.as<sound::ValueMap>();
        const auto exp = members.find(sound::Value("exp"));
        if (exp == members.end() || !exp->second.is<std::int64_t>()) return 0;
        const std::int64_t seconds = exp->second.as<std::int64_t>();
        if (seconds < 1 || seconds > kLatestExpirySeconds) return 0;
        return seconds * 1000;
    } catch (const sound::JsonError&) {
        return 0;
    }
}

std::chrono::milliseconds renewalDelay(std::int64_t expiryMs, std::int64_t nowMs) {
    using Limits = std::numeric_limits<std::int64_t>;
    const std::int64_t before = kRenewBeforeExpiry.count();
    // expiry − now − 30 s, saturated instead of wrapping.
    std::int64_t remaining;
    if (__builtin_sub_overflow(expiryMs, nowMs, &remaining))
        remaining = expiryMs > nowMs ? Limits::max() : Limits::min();
    const std::int64_t delay =
        remaining < Limits::min() + before ? Limits::min() : remaining - before;
    if (delay < kMinRenewalDelay.count()) return kMinRenewalDelay;
    if (delay > kMaxRenewalDelay.count()) return kMaxRenewalDelay;
    return std::chrono::milliseconds(delay);
}

bool isInstallId(const QString& id) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{32}")));
    return pattern.match(id).hasMatch();
}

QString newInstallId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString id;
    id.reserve(32);
    for (int i = 0; i < 32; ++i)
        id.append(QLatin1Char(kDigits[QRandomGenerator::system()->bounded(16)]));
    return id;
}

}  // namespace quorvane::account
