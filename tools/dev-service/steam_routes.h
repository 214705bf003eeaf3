#pragma once

// The Steam web flow as the service offers it to the program:
//
//   GET  /auth/steam/login?desktopPort=P&challenge=C   the page the browser opens; it sends the
//        browser on to http://127.0.0.1:P/steam with "status=ok&code=…" (a linked Steam
//        account), "status=pending&code=…" (one without an account) or "status=error" (Steam
//        refused). Which Steam account signs in is set with POST /dev/steam.
//   POST /auth/steam/exchange     {"code", "verifier"}          → token answer
//   POST /auth/steam/register     {"code", "phone", "otpCode"}  → token answer (new account)
//   POST /me/steam/link-pending   {"code"}, Bearer              → 204 (links to that account)
//
// Refusals: 400 malformed fields; 401 an unknown, used or expired code, a wrong verifier or SMS
// code, or no valid access token; 403 a blocked account; 409 the number already has an account,
// the account already has a Steam account, or the Steam account is linked to another.

#include "tools/dev-service/request_router.h"
#include "tools/dev-service/service_state.h"

namespace devservice {

void addSteamRoutes(RequestRouter& router, ServiceState& state);

// The loopback callback address that the login page sends the browser to (query encoded).
QString steamCallback(int port, const QString& status, const QString& code = {});

}  // namespace devservice
