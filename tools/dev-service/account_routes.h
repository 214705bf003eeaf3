#pragma once

// The account routes: sign-in by SMS code or by e-mail and password, renewal, sign-out, and the
// installation record; and the account web page (GET /login).

#include "tools/dev-service/request_router.h"
#include "tools/dev-service/service_state.h"

namespace devservice {

void addAccountRoutes(RequestRouter& router, ServiceState& state);

}  // namespace devservice
