#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "channel/value.h"

class QNetworkReply;

namespace quorvane {

// A service answer outside 2xx (redirects included: they are answers, never followed).
class ApiFailure : public std::runtime_error {
  public:
    explicit ApiFailure(int status);
    int status() const noexcept { return status_; }

  private:
    int status_;
};

// Any other failed request: no connection, a TLS fault, a time-out, an answer that is too large,
// not strict UTF-8 or not a JSON object. The text is internal, never shown.
class ServiceFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A request that ran past one of its time limits.
class ServiceTimeout : public ServiceFailure {
  public:
    using ServiceFailure::ServiceFailure;
};

// Where the account service is and how its certificate is checked.
struct ServiceEndpoint {
    QUrl base;              // https origin, optionally with a port
    QSslConfiguration tls;  // peer verification always on
};

// The build's service: QUORVANE_SERVICE_URL, trusting the system's authorities and, in
// development and test builds, the certificate authority in QUORVANE_EXTRA_CA_FILE.
ServiceEndpoint defaultServiceEndpoint();

// The TLS settings of every request: the system's authorities plus those in caFile (PEM; none
// when empty or unreadable), peer verification on.
QSslConfiguration serviceTlsConfiguration(const QString& caFile);

// How long a request may take in each of its phases.
struct ServiceTimeouts {
    std::chrono::milliseconds connect{8'000};    // until the request is on its way
    std::chrono::milliseconds response{10'000};  // from then until the answer's head
    std::chrono::milliseconds body{10'000};      // from then until the whole answer
};

// The one client of the account service: POST requests with a JSON object body, answered with a
// JSON object. UI thread only.
class ServiceClient {
  public:
    explicit ServiceClient(ServiceEndpoint endpoint, ServiceTimeouts timeouts = {});
    // Closes first.
    ~ServiceClient();

    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    // Posts body as JSON (content type application/json with charset utf-8) to the base address
    // plus path; with access, the header "authorization" is "Bearer " and the token. Resumes with
    // the answer object (an empty body is an empty map). Raises ApiFailure for a status outside
    // 200-299, ServiceTimeout when a time limit runs out and ServiceFailure for every other
    // fault. Answers are read up to 64 KiB.
    QCoro::Task<sound::ValueMap> post(QString path, sound::ValueMap body,
                                      std::optional<QString> access = std::nullopt);

    // Aborts every open request at once (their callers resume with ServiceFailure before this
    // returns) and refuses later ones.
    void close();

  private:
    ServiceEndpoint endpoint_;
    ServiceTimeouts timeouts_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::vector<QPointer<QNetworkReply>> open_;  // finished ones turn null as they are deleted
    bool closed_ = false;
};

}  // namespace quorvane
