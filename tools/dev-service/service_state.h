#pragma once

// Everything the service knows while it runs. Nothing is kept across starts: accounts come from
// the seed file, sessions and codes live in memory.

#include <QHash>
#include <QList>
#include <QString>

#include "tools/dev-service/account_store.h"
#include "tools/dev-service/code_desk.h"
#include "tools/dev-service/request_router.h"
#include "tools/dev-service/service_clock.h"
#include "tools/dev-service/service_log.h"
#include "tools/dev-service/steam_desk.h"
#include "tools/dev-service/test_switches.h"
#include "tools/dev-service/token_issuer.h"

namespace devservice {

// One installation record of /sound/install.
struct InstallRecord {
    QString accountId;
    QString installId;
    QString version;
    qint64 time = 0;
};

struct ServiceState {
    ServiceState(QByteArray signingKey, qint64 accessLifetime, qint64 refreshLifetime,
                 qint64 codeLifetime)
        : codes(codeLifetime),
          access(std::move(signingKey), accessLifetime),
          refresh(refreshLifetime) {}

    ServiceClock clock;
    ServiceLog log;
    AccountStore accounts;
    CodeDesk codes;
    AccessTokens access;
    RefreshTokens refresh;
    SwitchBoard switches;
    SteamDesk steam;

    QString codesFile;     // where each code is appended as "<phone> <code>"; empty: nowhere
    QString installsFile;  // where each install record is appended; empty: nowhere

    QList<InstallRecord> installs;
    QHash<QString, QString> lastCodes;  // newest code per mobile number, for the control routes
    QHash<QString, int> requestCounts;  // "<method> <path>" → requests seen
};

// A route that runs `handler` on the service's state.
inline RouteHandler onState(ServiceState& state,
                            ServiceAnswer (*handler)(ServiceState&, const ServiceRequest&)) {
    return [&state, handler](const ServiceRequest& request) { return handler(state, request); };
}

}  // namespace devservice
