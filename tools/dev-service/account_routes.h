#pragma once

// The account routes: sign-in by SMS code or by e-mail and password, renewal, sign-out, and the
// installation record; and the account web page (GET /login).

#include "tools/dev-service/request_router.h"
#include "tools/dev-service/service_state.h"

namespace devservice {

void addAccountRoutes(RequestRouter& router, ServiceState& state);

// Helpers the account's other routes (the Steam flow) share.

// True when the whole of `text` matches `pattern`.
bool matchesPattern(const char* pattern, const QString& text);
// An Iranian mobile number: 09 and nine digits.
bool isMobile(const QString& phone);
// The short form of an account for the log: never a token, a password or a hash.
QString who(const Account& account);
// A fresh token pair for the account: {"accessToken", "refreshToken", "expiresIn"}.
ServiceAnswer tokenAnswer(ServiceState& state, const Account& account);
// The account whose live access token the request carries as "authorization: Bearer …"; none
// when there is no such header or token.
const Account* bearerAccount(ServiceState& state, const ServiceRequest& request);

}  // namespace devservice
