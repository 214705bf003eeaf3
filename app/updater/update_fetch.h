#pragma once

// One GET of the update feed or an installer, under the updater's rules: no redirect followed, no
// authorization or other custom header, only status 200 accepted (any other status is aborted as
// soon as the head arrives, never drained), a declared length above the limit refused at the head,
// and every phase bounded: connection, response head, silence between chunks and the whole
// exchange. UI thread only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QUrl>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace quorvane {

// A failed fetch; the text is internal ("Unexpected update response", "Oversized feed", …).
class UpdateFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FetchLimits {
    std::chrono::milliseconds connect{12'000};
    std::chrono::milliseconds head{20'000};
    std::chrono::milliseconds idle{15'000};   // no data for this long
    std::chrono::milliseconds total{60'000};  // the whole exchange
    qint64 maxBytes = 32 * 1024;              // more than this fails with oversizeText
    const char* oversizeText = "Oversized feed";
};

// Sends GET url on manager with tls and hands every chunk of the body to onChunk as it arrives
// (onChunk may raise UpdateFailure to end the fetch). Completes when the whole body is in;
// raises UpdateFailure otherwise. abortAll() on the manager's replies ends it with a failure.
QCoro::Task<> fetchUpdate(QNetworkAccessManager& manager, QUrl url, QSslConfiguration tls,
                          FetchLimits limits, std::function<void(const QByteArray&)> onChunk);

}  // namespace quorvane
