#pragma once

// The control routes that tests (and developers) use to steer a running service: set and clear
// test switches, move the clock, change the access-token lifetime, and read what the service saw.
// Added only when the service is started with --control, and answered only to loopback peers.
//
//   POST /dev/switch        {"path", "status", "delayMs", "redirect", "redirectStatus",
//                            "malformed", "times"}           → 204
//   POST /dev/switch/clear  {"path"} or {} for every path    → 204
//   POST /dev/clock         {"advance": seconds}             → {"now": seconds}
//   POST /dev/tokens        {"accessLifetime": seconds}      → 204 (negative: issued expired)
//   POST /dev/steam         {"steamId": 17 digits, "outcome": "ok" | "error"}
//                                                            → 204 (the Steam account of the next
//                                                              browser sign-ins)
//   GET  /dev/state         → {"now", "installs": [{"accountId", "installId", "version",
//                              "time"}], "codes": {phone: newest code},
//                              "requests": {"<method> <path>": count},
//                              "steamLinks": {steamId: accountId}}

#include "tools/dev-service/request_router.h"
#include "tools/dev-service/service_state.h"

namespace devservice {

void addControlRoutes(RequestRouter& router, ServiceState& state);

}  // namespace devservice
