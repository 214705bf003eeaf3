/*
 * Builds test accounts and token pairs. accessTokenExpiringAt assembles a three-part base64url
 * token whose payload carries the given exp, offlineAccount points a SoundAccount at an
 * unreachable service, and signInWithOwnPair passes such a token through the Steam sign-in step.
 */
#include "app/account/testing/account_fixtures.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

namespace quorvane::testing {

QString accessTokenExpiringAt(std::int64_t expirySeconds) {
    const QByteArray payload =
        "{\"sub\":\"test\",\"exp\":" + QByteArray::number(expirySeconds) + "}";
    // Base64url without padding, so the parts contain no '+', '/' or '='.
    const auto encoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(
        QByteArray("{\"alg\":\"HS256\",\"typ\":\"JWT\"}").toBase64(encoding) + "." +
        payload.toBase64(encoding) + ".c2lnbmF0dXJl");
}

std::unique_ptr<SoundAccount> offlineAccount(sound::BinaryMessenger& messenger,
                                             const QString& dataFolder, TimerSource& timers) {
    // Port 9 (discard) is closed on test machines: a request fails at once.
    ServiceEndpoint nowhere{QUrl(QStringLiteral("https://127.0.0.1:9")),
                            serviceTlsConfiguration(QString())};
    return std::make_unique<SoundAccount>(messenger, dataFolder, std::move(nowhere), timers);
}

bool signInWithOwnPair(SoundAccount& account) {
    sound::ValueMap pair;
    // A day ahead, so accept does not refuse the access token as expired.
    const std::int64_t tomorrow = QDateTime::currentSecsSinceEpoch() + 86'400;
    pair.emplace(sound::Value("accessToken"), accessTokenExpiringAt(tomorrow).toStdString());
    pair.emplace(sound::Value("refreshToken"), sound::Value("test-refresh-token"));
    // waitFor runs the event loop until the step ends; the result is endAction's.
    return QCoro::waitFor(account.signInWithSteam(std::move(pair)));
}

}  // namespace quorvane::testing
