#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

// The strict readings the account session relies on: what outside bytes must look like before
// they count as text, a token, an expiry or an installation id. Pure functions, any thread.
namespace quorvane::account {

// The longest refresh token kept: a longer one could not be protected and stored by the host.
inline constexpr qsizetype kMaxRefreshTokenBytes = 4096;
// The largest account.dpapi read back: the host's limit for a protected session.
inline constexpr qint64 kMaxStoredSessionBytes = 8192 + 1024;
// The largest service answer read.
inline constexpr qsizetype kMaxAnswerBytes = 64 * 1024;

// Renewal runs this long before the access token expires, and never sooner than the floor.
inline constexpr std::chrono::milliseconds kRenewBeforeExpiry{30'000};
inline constexpr std::chrono::milliseconds kMinRenewalDelay{1'000};
// A token that claims a longer life is still renewed once a day (a timer's range is finite, and
// the service may end a session early).
inline constexpr std::chrono::milliseconds kMaxRenewalDelay{24 * 60 * 60 * 1000};

// Well-formed UTF-8 without a byte-order mark: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool isStrictUtf8(QByteArrayView bytes);

// Decodes base64url (padding optional, added here) and refuses any other character, wrong padding
// or a length no encoding has. None on any fault.
std::optional<QByteArray> decodeBase64Url(QByteArrayView text);

// A token as the service may hand it out: non-empty printable ASCII without spaces or line breaks.
bool isTokenText(const QString& token);
// A token that may be kept as the stored session: token text of at most kMaxRefreshTokenBytes.
bool isRefreshToken(const QString& token);

// When the access token expires, in milliseconds since the Unix epoch: its second "."-separated
// part read as base64url JSON whose "exp" is a JSON integer of seconds between 1 and the end of
// the year 9999 (the signature is the service's business). 0 when anything does not read.
std::int64_t accessExpiry(const QString& token);

// How long to wait before renewing a token that expires at expiryMs when it is nowMs: 30 s before
// expiry, but at least 1 s and at most 24 h. Safe for any pair of values.
std::chrono::milliseconds renewalDelay(std::int64_t expiryMs, std::int64_t nowMs);

// An installation id: exactly 32 characters of 0-9 and a-f.
bool isInstallId(const QString& id);
// A new installation id, each character drawn uniformly from 0-9a-f by the system's secure
// random source.
QString newInstallId();

}  // namespace quorvane::account
