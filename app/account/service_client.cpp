/*
 * Posts JSON objects to the account service and resumes the caller with the parsed answer object.
 * Each post shares one Exchange between the reply's signal handlers and the waiting coroutine. The
 * Exchange moves forward through connecting, waiting and reading, and its single-shot timer
 * restarts with that phase's limit. A time-out or an oversized answer aborts the reply after
 * setting a flag, and the coroutine turns the flags into exceptions once it resumes. close()
 * aborts every tracked reply and refuses later posts.
 */
#include "app/account/service_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>
#include <string>
#include <string_view>
#include <utility>

#include "app/account/account_tokens.h"
#include "channel/json.h"

#ifndef QUORVANE_SERVICE_URL
#error "QUORVANE_SERVICE_URL must name the account service (a CMake cache variable)"
#endif
#ifndef QUORVANE_EXTRA_CA_FILE
#error "QUORVANE_EXTRA_CA_FILE must be defined, empty in release builds (a CMake cache variable)"
#endif

namespace quorvane {

namespace {

// One request's progress, shared by the reply's signal handlers and the waiting coroutine.
struct Exchange {
    // Phases only move forward: connecting ends when the request is out, and waiting ends at the
    // answer's head.
    enum class Phase { kConnecting, kWaiting, kReading };

    QByteArray body;
    Phase phase = Phase::kConnecting;
    // Both flags are set before abort(), so the coroutine can tell these aborts apart from other
    // errors.
    bool timedOut = false;
    bool tooLarge = false;
    QTimer timer;  // the current phase's time limit
};

}  // namespace

// For example, status 404 gives the message "Service answered 404".
ApiFailure::ApiFailure(int status)
    : std::runtime_error("Service answered " + std::to_string(status)), status_(status) {}

QSslConfiguration serviceTlsConfiguration(const QString& caFile) {
    // Starting from the default configuration keeps the system's authorities; addCaCertificates
    // only adds to them.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) tls.addCaCertificates(QSslCertificate::fromPath(caFile));
    return tls;
}

ServiceEndpoint defaultServiceEndpoint() {
    return {QUrl(QStringLiteral(QUORVANE_SERVICE_URL)),
            serviceTlsConfiguration(QStringLiteral(QUORVANE_EXTRA_CA_FILE))};
}

ServiceClient::ServiceClient(ServiceEndpoint endpoint, ServiceTimeouts timeouts)
    : endpoint_(std::move(endpoint)),
      timeouts_(timeouts),
      manager_(std::make_unique<QNetworkAccessManager>()) {
    // A 3xx is the answer: the request is never repeated at another address.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ServiceClient::~ServiceClient() {
    close();
}

// closed_ is set first, so a caller resumed inside abort() that posts again gets ServiceFailure.
// The loop then runs over a local list, so nothing a resumed caller does to open_ disturbs it.
void ServiceClient::close() {
    closed_ = true;
    // Aborting finishes a reply at once; its waiting caller resumes inside abort().
    const std::vector<QPointer<QNetworkReply>> open = std::move(open_);
    // A moved-from vector is in an unspecified state; clear() makes it empty.
    open_.clear();
    for (const QPointer<QNetworkReply>& reply : open) {
        if (reply) reply->abort();
    }
}

QCoro::Task<sound::ValueMap> ServiceClient::post(QString path, sound::ValueMap body,
                                                 std::optional<QString> access) {
    // Inside a coroutine, this exception reaches the caller when the task is awaited.
    if (closed_) throw ServiceFailure("Client closed");

    QUrl url = endpoint_.base;
    // The path is appended to the base's own path: a base path "/api" with "/auth/otp/request"
    // gives "/api/auth/otp/request".
    url.setPath(endpoint_.base.path() + path);
    QNetworkRequest request(url);
    request.setSslConfiguration(endpoint_.tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/json; charset=utf-8"));
    if (access) request.setRawHeader("authorization", "Bearer " + access->toLatin1());
    std::string text;
    sound::appendJson(text, sound::Value(std::move(body)));

    // Finished replies leave null pointers behind; pruning them keeps the list from growing with
    // every request.
    std::erase_if(open_, [](const QPointer<QNetworkReply>& reply) { return reply.isNull(); });
    QNetworkReply* reply = manager_->post(request, QByteArray::fromStdString(text));
    open_.emplace_back(reply);

    // The Exchange is shared because the handlers, connected with the reply as context, may still
    // run while the coroutine waits.
    auto exchange = std::make_shared<Exchange>();
    exchange->timer.setSingleShot(true);
    // The limits are copied, so no handler refers to the client.
    const ServiceTimeouts limits = timeouts_;
    auto enter = [exchange, limits](Exchange::Phase phase) {
        exchange->phase = phase;
        exchange->timer.start(phase == Exchange::Phase::kConnecting ? limits.connect
                              : phase == Exchange::Phase::kWaiting  ? limits.response
                                                                    : limits.body);
    };
    QObject::connect(&exchange->timer, &QTimer::timeout, reply, [exchange, reply] {
        exchange->timedOut = true;
        reply->abort();
    });
    // The request is out at encryption or at requestSent, whichever comes first; the later signal
    // does nothing.
    auto requestOut = [exchange, enter] {
        if (exchange->phase == Exchange::Phase::kConnecting) enter(Exchange::Phase::kWaiting);
    };
    QObject::connect(reply, &QNetworkReply::encrypted, reply, requestOut);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, requestOut);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, enter, reply] {
        if (exchange->phase != Exchange::Phase::kReading) enter(Exchange::Phase::kReading);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over 64 KiB is refused at the head, before any body is read.
        if (length.isValid() && length.toLongLong() > account::kMaxAnswerBytes) {
            exchange->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, reply] {
        // The check runs before readAll(), so the buffered body never exceeds kMaxAnswerBytes.
        if (exchange->body.size() + reply->bytesAvailable() > account::kMaxAnswerBytes) {
            exchange->tooLarge = true;
            reply->abort();
            return;
        }
        exchange->body += reply->readAll();
    });
    // The first timer starts only after every handler is connected.
    enter(Exchange::Phase::kConnecting);

    co_await reply;
    // From here on only the reply and the exchange are touched: the client may be gone.
    exchange->timer.stop();
    reply->deleteLater();
    // The flags are checked first: their aborts would otherwise look like "No answer" or a cut
    // answer.
    if (exchange->tooLarge) throw ServiceFailure("Answer too large");
    if (exchange->timedOut) throw ServiceTimeout("Timed out");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived: the connection or TLS failed, or close() aborted the
    // reply.
    if (!status.isValid()) throw ServiceFailure("No answer");
    const int code = status.toInt();
    // The status is checked before error(), so a non-2xx answer is an ApiFailure with its code
    // even when Qt also reports an error.
    if (code < 200 || code > 299) throw ApiFailure(code);
    if (reply->error() != QNetworkReply::NoError) throw ServiceFailure("Answer cut short");
    // These bytes arrived after the last readyRead, so the limit is checked again here.
    if (exchange->body.size() + reply->bytesAvailable() > account::kMaxAnswerBytes)
        throw ServiceFailure("Answer too large");
    const QByteArray answer = exchange->body + reply->readAll();

    if (answer.isEmpty()) co_return sound::ValueMap{};
    if (!account::isStrictUtf8(answer)) throw ServiceFailure("Answer is not UTF-8");
    sound::Value document;
    try {
        // Integers stay integers, and a repeated name is a JsonError, which is reported as "Answer
        // is not JSON".
        document = sound::parseJson(std::string_view(answer.constData(), answer.size()),
                                    sound::JsonNumbers::kIntegersKept, sound::JsonNames::kUnique);
    } catch (const sound::JsonError&) {
        throw ServiceFailure("Answer is not JSON");
    }
    if (!document.is<sound::ValueMap>()) throw ServiceFailure("Answer is not an object");
    co_return std::move(document.as<sound::ValueMap>());
}

}  // namespace quorvane
