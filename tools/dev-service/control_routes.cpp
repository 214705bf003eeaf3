#include "tools/dev-service/control_routes.h"

#include <QJsonArray>

#include "tools/dev-service/account_routes.h"
#include "tools/dev-service/request_body.h"

namespace devservice {
namespace {

// The body's object for a loopback peer; the refusal otherwise.
std::variant<QJsonObject, ServiceAnswer> controlBody(const ServiceRequest& request) {
    if (!request.fromLoopback) return errorAnswer(403, "loopback_only");
    return readJsonObject(request);
}

ServiceAnswer setSwitch(ServiceState& state, const ServiceRequest& request) {
    auto read = controlBody(request);
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    QString error;
    const auto entry = switchFromJson(std::get<QJsonObject>(read), &error);
    if (!entry) return jsonAnswer(400, QJsonObject{{"error", error}});
    state.switches.set(entry->first, entry->second);
    state.log.line(QStringLiteral("switch set on %1").arg(entry->first));
    return emptyAnswer(204);
}

ServiceAnswer clearSwitch(ServiceState& state, const ServiceRequest& request) {
    auto read = controlBody(request);
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const QJsonValue path = std::get<QJsonObject>(read).value("path");
    if (path.isString()) {
        state.switches.clear(path.toString());
    } else if (path.isUndefined()) {
        state.switches.clearAll();
    } else {
        return errorAnswer(400, "invalid_fields");
    }
    return emptyAnswer(204);
}

ServiceAnswer moveClock(ServiceState& state, const ServiceRequest& request) {
    auto read = controlBody(request);
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    // Forward only, at most ten years.
    const auto seconds = integerMember(std::get<QJsonObject>(read), "advance", 0, 315'360'000);
    if (!seconds) return errorAnswer(400, "invalid_fields");
    state.clock.advance(*seconds);
    state.log.line(QStringLiteral("clock moved %1 s forward").arg(*seconds));
    return jsonAnswer(200, QJsonObject{{"now", state.clock.now()}});
}

ServiceAnswer setTokens(ServiceState& state, const ServiceRequest& request) {
    auto read = controlBody(request);
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const auto seconds =
        integerMember(std::get<QJsonObject>(read), "accessLifetime", -86'400, 315'360'000);
    if (!seconds) return errorAnswer(400, "invalid_fields");
    state.access.setLifetime(*seconds);
    state.log.line(QStringLiteral("access tokens now live %1 s").arg(*seconds));
    return emptyAnswer(204);
}

ServiceAnswer setSteam(ServiceState& state, const ServiceRequest& request) {
    auto read = controlBody(request);
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const QJsonObject& body = std::get<QJsonObject>(read);
    const QString steamId = body.value("steamId").toString();
    const QString outcome = body.value("outcome").toString(QStringLiteral("ok"));
    if (!matchesPattern("[0-9]{17}", steamId) ||
        (outcome != QLatin1String("ok") && outcome != QLatin1String("error"))) {
        return errorAnswer(400, "invalid_fields");
    }
    state.steam.identity = SteamIdentity{steamId, outcome == QLatin1String("ok")};
    state.log.line(QStringLiteral("Steam now signs in %1 (%2)").arg(steamId, outcome));
    return emptyAnswer(204);
}

ServiceAnswer readState(ServiceState& state, const ServiceRequest& request) {
    if (!request.fromLoopback) return errorAnswer(403, "loopback_only");
    QJsonArray installs;
    for (const InstallRecord& record : state.installs) {
        installs.append(QJsonObject{{"accountId", record.accountId},
                                    {"installId", record.installId},
                                    {"version", record.version},
                                    {"time", record.time}});
    }
    QJsonObject codes;
    for (auto it = state.lastCodes.cbegin(); it != state.lastCodes.cend(); ++it) {
        codes.insert(it.key(), it.value());
    }
    QJsonObject requests;
    for (auto it = state.requestCounts.cbegin(); it != state.requestCounts.cend(); ++it) {
        requests.insert(it.key(), it.value());
    }
    QJsonObject steamLinks;
    for (const QString& steamId : state.accounts.steamIds()) {
        steamLinks.insert(steamId, state.accounts.findBySteamId(steamId)->id);
    }
    return jsonAnswer(200, QJsonObject{{"now", state.clock.now()},
                                       {"installs", installs},
                                       {"codes", codes},
                                       {"requests", requests},
                                       {"steamLinks", steamLinks}});
}

}  // namespace

void addControlRoutes(RequestRouter& router, ServiceState& state) {
    router.add("POST", "/dev/switch", onState(state, setSwitch));
    router.add("POST", "/dev/switch/clear", onState(state, clearSwitch));
    router.add("POST", "/dev/clock", onState(state, moveClock));
    router.add("POST", "/dev/tokens", onState(state, setTokens));
    router.add("POST", "/dev/steam", onState(state, setSteam));
    router.add("GET", "/dev/state", onState(state, readState));
}

}  // namespace devservice
