#pragma once

// The service's SMS-code steps, written once for every sign-in that asks for a code: the sign-in
// card's (through SoundAccount) and the Steam sign-in's account step. UI thread only.

#include <QCoro/QCoroTask>
#include <QString>

#include "app/account/service_client.h"
#include "channel/value.h"

namespace quorvane::account {

// Asks the service to send a sign-in code to `phone` (normalised digits). Raises as
// ServiceClient::post does.
QCoro::Task<> requestSmsCode(ServiceClient& client, QString phone);

// Signs in with the code sent to `phone`: resumes with the service's token answer, unread.
// Raises as ServiceClient::post does.
QCoro::Task<sound::ValueMap> verifySmsCode(ServiceClient& client, QString phone, QString code);

}  // namespace quorvane::account
