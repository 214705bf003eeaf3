#include "tools/dev-service/account_routes.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "tools/dev-service/request_body.h"

namespace devservice {

bool matchesPattern(const char* pattern, const QString& text) {
    const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return expression.match(text).hasMatch();
}

bool isMobile(const QString& phone) {
    return matchesPattern("09[0-9]{9}", phone);
}

QString who(const Account& account) {
    return account.email.isEmpty() ? account.id
                                   : QStringLiteral("%1 (%2)").arg(account.id, account.email);
}

ServiceAnswer tokenAnswer(ServiceState& state, const Account& account) {
    const qint64 now = state.clock.now();
    return jsonAnswer(
        200, QJsonObject{
                 {"accessToken", QString::fromLatin1(state.access.issue(account.id, now))},
                 {"refreshToken", QString::fromLatin1(state.refresh.issue(account.id, now))},
                 {"expiresIn", state.access.lifetime()},
             });
}

const Account* bearerAccount(ServiceState& state, const ServiceRequest& request) {
    const QByteArray authorization = request.header("authorization");
    const QByteArray scheme = "Bearer ";
    const auto accountId =
        authorization.startsWith(scheme)
            ? state.access.verify(authorization.mid(scheme.size()), state.clock.now())
            : std::nullopt;
    return accountId ? state.accounts.find(*accountId) : nullptr;
}

namespace {

ServiceAnswer requestCode(ServiceState& state, const ServiceRequest& request) {
    auto read = readFields(request, {"phone"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const QString phone = std::get<RequestFields>(read).value("phone");
    if (!isMobile(phone)) return errorAnswer(400, "invalid_phone");
    const auto code = state.codes.request(phone, state.clock.now());
    if (!code) {
        state.log.line(QStringLiteral("code for %1 refused: too many requests").arg(phone));
        return errorAnswer(429, "too_many_requests");
    }
    // Development only: the code a real service would send by SMS.
    state.log.line(QStringLiteral("sign-in code for %1: %2").arg(phone, *code));
    state.log.record(state.codesFile, phone + ' ' + *code);
    state.lastCodes.insert(phone, *code);
    return jsonAnswer(200, QJsonObject{{"sent", true}});
}

ServiceAnswer verifyCode(ServiceState& state, const ServiceRequest& request) {
    auto read = readFields(request, {"phone", "code"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const RequestFields& fields = std::get<RequestFields>(read);
    const QString phone = fields.value("phone");
    if (!isMobile(phone) || !matchesPattern("[0-9]{5}", fields.value("code")) ||
        !state.codes.redeem(phone, fields.value("code"), state.clock.now())) {
        state.log.line(QStringLiteral("code sign-in for %1 refused").arg(phone));
        return errorAnswer(401, "invalid_code");
    }
    const Account& account = state.accounts.accountForPhone(phone);
    if (account.blocked) {
        state.log.line(QStringLiteral("code sign-in for blocked account %1").arg(who(account)));
        return errorAnswer(403, "account_blocked");
    }
    state.log.line(QStringLiteral("signed in by code: %1").arg(who(account)));
    return tokenAnswer(state, account);
}

ServiceAnswer login(ServiceState& state, const ServiceRequest& request) {
    auto read = readFields(request, {"email", "password"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const RequestFields& fields = std::get<RequestFields>(read);
    const Account* account = state.accounts.findByEmail(fields.value("email"));
    if (!state.accounts.checkPassword(account, fields.value("password"))) {
        state.log.line(QStringLiteral("password sign-in refused"));
        return errorAnswer(401, "invalid_credentials");
    }
    if (account->blocked) {
        state.log.line(
            QStringLiteral("password sign-in for blocked account %1").arg(who(*account)));
        return errorAnswer(403, "account_blocked");
    }
    state.log.line(QStringLiteral("signed in by password: %1").arg(who(*account)));
    return tokenAnswer(state, *account);
}

ServiceAnswer refresh(ServiceState& state, const ServiceRequest& request) {
    auto read = readFields(request, {"refreshToken"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const QByteArray token = std::get<RequestFields>(read).value("refreshToken").toUtf8();
    const auto accountId = state.refresh.take(token, state.clock.now());
    const Account* account = accountId ? state.accounts.find(*accountId) : nullptr;
    if (account == nullptr) {
        state.log.line(QStringLiteral("renewal refused: unknown, used or ended refresh token"));
        return errorAnswer(401, "invalid_refresh_token");
    }
    if (account->blocked) {
        state.log.line(QStringLiteral("renewal for blocked account %1").arg(who(*account)));
        return errorAnswer(403, "account_blocked");
    }
    state.log.line(QStringLiteral("renewed: %1").arg(who(*account)));
    return tokenAnswer(state, *account);
}

ServiceAnswer logout(ServiceState& state, const ServiceRequest& request) {
    auto read = readFields(request, {"refreshToken"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const bool ended =
        state.refresh.revoke(std::get<RequestFields>(read).value("refreshToken").toUtf8());
    state.log.line(ended ? QStringLiteral("signed out") : QStringLiteral("sign-out of no session"));
    return emptyAnswer(204);
}

ServiceAnswer recordInstall(ServiceState& state, const ServiceRequest& request) {
    const Account* account = bearerAccount(state, request);
    if (account == nullptr || account->blocked) {
        state.log.line(QStringLiteral("install record refused: no valid access token"));
        return errorAnswer(401, "invalid_access_token");
    }
    auto read = readFields(request, {"installId", "version"});
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const RequestFields& fields = std::get<RequestFields>(read);
    const QString installId = fields.value("installId");
    const QString version = fields.value("version");
    if (!matchesPattern("[a-f0-9]{32}", installId) ||
        !matchesPattern("[0-9A-Za-z.+-]{1,64}", version)) {
        return errorAnswer(400, "invalid_fields");
    }
    const InstallRecord record{account->id, installId, version, state.clock.now()};
    state.installs.append(record);
    state.log.line(
        QStringLiteral("install recorded: %1 %2 for %3").arg(installId, version, who(*account)));
    state.log.record(state.installsFile,
                     QStringLiteral("%1 %2 %3").arg(installId, version, account->id));
    return emptyAnswer(204);
}

// The account web page that the program opens in the browser.
ServiceAnswer accountPage(ServiceState&, const ServiceRequest&) {
    return htmlAnswer(200,
                      "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"
                      "<title>Quorvane account (development)</title>"
                      "<body style=\"font:16px sans-serif;padding:2rem\">"
                      "<h1>Quorvane account</h1>"
                      "<p>This is the development account service. Its accounts come from its "
                      "seed file; mobile numbers sign in with the codes in its log.</p>"
                      "</body></html>");
}

}  // namespace

void addAccountRoutes(RequestRouter& router, ServiceState& state) {
    router.add("POST", "/auth/otp/request", onState(state, requestCode));
    router.add("POST", "/auth/otp/verify", onState(state, verifyCode));
    router.add("POST", "/auth/login", onState(state, login));
    router.add("POST", "/auth/refresh", onState(state, refresh));
    router.add("POST", "/auth/logout", onState(state, logout));
    router.add("POST", "/sound/install", onState(state, recordInstall));
    router.add("GET", "/login", onState(state, accountPage));
}

}  // namespace devservice
