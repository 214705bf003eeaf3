/*
 * Wraps the two SMS sign-in calls over ServiceClient::post. One sends the phone to the request
 * path and drops the answer; the other sends phone and code and resumes with the answer. Failures
 * propagate.
 */
#include "app/account/sms_codes.h"

#include <utility>

namespace quorvane::account {

QCoro::Task<> requestSmsCode(ServiceClient& client, QString phone) {
    sound::ValueMap body{{"phone", phone.toStdString()}};
    co_await client.post(QStringLiteral("/auth/otp/request"), std::move(body));
}

QCoro::Task<sound::ValueMap> verifySmsCode(ServiceClient& client, QString phone, QString code) {
    sound::ValueMap body{{"phone", phone.toStdString()}, {"code", code.toStdString()}};
    co_return co_await client.post(QStringLiteral("/auth/otp/verify"), std::move(body));
}

}  // namespace quorvane::account
