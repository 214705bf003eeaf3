#include "tools/dev-service/steam_routes.h"

#include <QUrl>
#include <QUrlQuery>

#include "tools/dev-service/account_routes.h"
#include "tools/dev-service/request_body.h"

namespace devservice {
namespace {

bool isSteamCode(const QString& code) {
    return matchesPattern("[a-f0-9]{48}", code);
}

// A page that sends the browser on to `target` at once, with a link for one that does not.
ServiceAnswer forwardPage(const QString& target) {
    const QString escaped = target.toHtmlEscaped();
    const QString page =
        QStringLiteral(
            "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"
            "<meta http-equiv=\"refresh\" content=\"0;url=%1\">"
            "<title>Steam sign-in (development)</title>"
            "<body style=\"font:16px sans-serif;padding:2rem\">"
            "<p>Returning to Quorvane Sound… <a id=\"continue\" href=\"%1\">Continue</a>"
            "</p></body></html>")
            .arg(escaped);
    ServiceAnswer answer = htmlAnswer(200, page.toUtf8());
    answer.headers.append(qMakePair(QByteArray("referrer-policy"), QByteArray("no-referrer")));
    return answer;
}

ServiceAnswer login(ServiceState& state, const ServiceRequest& request) {
    bool portRead = false;
    const QString portText = request.query.queryItemValue("desktopPort");
    const int port = portText.toInt(&portRead);
    const QString challenge = request.query.queryItemValue("challenge");
    if (!matchesPattern("[1-9][0-9]{0,4}", portText) || !portRead || port > 65535 ||
        !matchesPattern("[a-f0-9]{64}", challenge)) {
        return htmlAnswer(400,
                          "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"
                          "<title>Steam sign-in (development)</title>"
                          "<p>This sign-in link is not valid.</p></html>");
    }
    const SteamIdentity identity = state.steam.identity;
    if (!identity.approves) {
        state.log.line(QStringLiteral("Steam sign-in refused by Steam (%1)").arg(identity.steamId));
        return forwardPage(steamCallback(port, QStringLiteral("error")));
    }
    const qint64 now = state.clock.now();
    if (const Account* account = state.accounts.findBySteamId(identity.steamId)) {
        state.log.line(
            QStringLiteral("Steam sign-in of %1 for %2").arg(identity.steamId, who(*account)));
        return forwardPage(
            steamCallback(port, QStringLiteral("ok"),
                          state.steam.issueExchangeCode(account->id, challenge, now)));
    }
    state.log.line(QStringLiteral("Steam sign-in of %1: no account yet").arg(identity.steamId));
    return forwardPage(steamCallback(port, QStringLiteral("pending"),
                                     state.steam.issueLinkCode(identity.steamId, now)));
}

ServiceAnswer exchange(ServiceState& state, const ServiceRequest& request) {
    auto read = readFields(request, {"code", "verifier"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const RequestFields& fields = std::get<RequestFields>(read);
    if (!isSteamCode(fields.value("code")) ||
        !matchesPattern("[A-Za-z0-9_-]{43,128}", fields.value("verifier"))) {
        return errorAnswer(400, "invalid_fields");
    }
    const auto accountId = state.steam.redeemExchangeCode(
        fields.value("code"), fields.value("verifier"), state.clock.now());
    const Account* account = accountId ? state.accounts.find(*accountId) : nullptr;
    if (account == nullptr) {
        state.log.line(QStringLiteral("Steam exchange refused: unknown code or wrong verifier"));
        return errorAnswer(401, "invalid_code");
    }
    if (account->blocked) {
        state.log.line(QStringLiteral("Steam exchange for blocked account %1").arg(who(*account)));
        return errorAnswer(403, "account_blocked");
    }
    state.log.line(QStringLiteral("signed in with Steam: %1").arg(who(*account)));
    return tokenAnswer(state, *account);
}

ServiceAnswer registerAccount(ServiceState& state, const ServiceRequest& request) {
    auto read = readFields(request, {"code", "phone", "otpCode"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const RequestFields& fields = std::get<RequestFields>(read);
    const QString code = fields.value("code");
    const QString phone = fields.value("phone");
    if (!isSteamCode(code) || !isMobile(phone) ||
        !matchesPattern("[0-9]{5}", fields.value("otpCode"))) {
        return errorAnswer(400, "invalid_fields");
    }
    const qint64 now = state.clock.now();
    const auto steamId = state.steam.linkCodeSteamId(code, now);
    if (!steamId || !state.codes.redeem(phone, fields.value("otpCode"), now)) {
        state.log.line(QStringLiteral("Steam registration for %1 refused").arg(phone));
        return errorAnswer(401, "invalid_code");
    }
    if (state.accounts.findByPhone(phone) != nullptr ||
        state.accounts.findBySteamId(*steamId) != nullptr) {
        state.log.line(QStringLiteral("Steam registration for %1: already registered").arg(phone));
        return errorAnswer(409, "already_registered");
    }
    const Account& account = state.accounts.accountForPhone(phone);
    state.accounts.linkSteam(account.id, *steamId);
    state.steam.useLinkCode(code);
    state.log.line(QStringLiteral("registered with Steam %1: %2").arg(*steamId, who(account)));
    return tokenAnswer(state, account);
}

ServiceAnswer linkPending(ServiceState& state, const ServiceRequest& request) {
    const Account* account = bearerAccount(state, request);
    if (account == nullptr) {
        state.log.line(QStringLiteral("Steam link refused: no valid access token"));
        return errorAnswer(401, "invalid_access_token");
    }
    auto read = readFields(request, {"code"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const QString code = std::get<RequestFields>(read).value("code");
    if (!isSteamCode(code)) return errorAnswer(400, "invalid_fields");
    if (account->blocked) {
        state.log.line(QStringLiteral("Steam link for blocked account %1").arg(who(*account)));
        return errorAnswer(403, "account_blocked");
    }
    const auto steamId = state.steam.linkCodeSteamId(code, state.clock.now());
    if (!steamId) {
        state.log.line(QStringLiteral("Steam link refused: unknown or expired code"));
        return errorAnswer(401, "invalid_code");
    }
    if (!state.accounts.linkSteam(account->id, *steamId)) {
        state.log.line(
            QStringLiteral("Steam link of %1 to %2: already linked").arg(*steamId, who(*account)));
        return errorAnswer(409, "already_linked");
    }
    state.steam.useLinkCode(code);
    state.log.line(QStringLiteral("linked Steam %1 to %2").arg(*steamId, who(*account)));
    return emptyAnswer(204);
}

}  // namespace

QString steamCallback(int port, const QString& status, const QString& code) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/steam"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), status);
    if (!code.isEmpty()) query.addQueryItem(QStringLiteral("code"), code);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void addSteamRoutes(RequestRouter& router, ServiceState& state) {
    router.add("GET", "/auth/steam/login", onState(state, login));
    router.add("POST", "/auth/steam/exchange", onState(state, exchange));
    router.add("POST", "/auth/steam/register", onState(state, registerAccount));
    router.add("POST", "/me/steam/link-pending", onState(state, linkPending));
}

}  // namespace devservice
