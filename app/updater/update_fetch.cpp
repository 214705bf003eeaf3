/*
 * Sends one GET with redirects, cookies, credential reuse and the cache all left out of Qt's
 * automatic handling. It then follows the reply through a shared Exchange that the two timers and
 * the reply's signal handlers update. Each failure records its text and aborts the reply, which
 * ends the awaited reply. After the await, the coroutine stops the timers and turns a recorded
 * failure, a non-200 status or a transfer error into UpdateFailure. Any bytes still buffered go to
 * onChunk under the same size limit.
 */
#include "app/updater/update_fetch.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

namespace quorvane {
namespace {

// One fetch's progress, shared by the reply's signal handlers and the waiting coroutine.
struct Exchange {
    std::optional<std::string> failure;  // the first failure wins
    qint64 received = 0;
    bool headSeen = false;
    QTimer phase;     // connection, then head, then silence between chunks
    QTimer deadline;  // the whole exchange
};

}  // namespace

QCoro::Task<> fetchUpdate(QNetworkAccessManager& manager, QUrl url, QSslConfiguration tls,
                          FetchLimits limits, std::function<void(const QByteArray&)> onChunk) {
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = manager.get(request);

    // Each handler holds a copy of this pointer, so the Exchange outlives the coroutine frame for
    // as long as any connected lambda exists.
    auto exchange = std::make_shared<Exchange>();
    // Only the first text is kept: a later timeout after an oversize abort still reports the
    // oversize.
    const auto fail = [exchange, reply](std::string text) {
        if (!exchange->failure) exchange->failure = std::move(text);
        reply->abort();
    };
    exchange->phase.setSingleShot(true);
    exchange->deadline.setSingleShot(true);
    QObject::connect(&exchange->phase, &QTimer::timeout, reply, [fail] { fail("Timed out"); });
    QObject::connect(&exchange->deadline, &QTimer::timeout, reply,
                     [fail] { fail("Deadline passed"); });
    // Until the request has gone out, the connect limit started below keeps running; from then on
    // the head limit applies.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [exchange, limits] {
        if (!exchange->headSeen) exchange->phase.start(limits.head);
    });
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, reply, [exchange, reply, limits, fail] {
            // Only the first head is judged, and it switches the phase timer to the idle limit.
            if (exchange->headSeen) return;
            exchange->headSeen = true;
            exchange->phase.start(limits.idle);
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A non-200 status is refused here, so its body is never downloaded.
            if (!status.isValid() || status.toInt() != 200) {
                fail("Unexpected update response");
                return;
            }
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // With the default maxBytes of 32 768, a declared length of 40 000 fails before any
            // body byte is read; without a declared length, only the chunk counts below enforce
            // the limit.
            if (length.isValid() && length.toLongLong() > limits.maxBytes)
                fail(limits.oversizeText);
        });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [exchange, reply, limits, fail, onChunk] {
                         // Once the reply is aborting, further data is neither counted nor passed
                         // on.
                         if (exchange->failure) return;
                         exchange->phase.start(limits.idle);
                         const QByteArray chunk = reply->readAll();
                         // Checked before counting: 30 000 bytes received plus a 3 000-byte chunk
                         // exceeds 32 768, so that chunk never reaches onChunk.
                         if (exchange->received + chunk.size() > limits.maxBytes) {
                             fail(limits.oversizeText);
                             return;
                         }
                         exchange->received += chunk.size();
                         try {
                             onChunk(chunk);
                         } catch (const UpdateFailure& error) {
                             fail(error.what());
                         }
                     });
    exchange->phase.start(limits.connect);
    exchange->deadline.start(limits.total);

    co_await reply;
    // From here on only the reply and the exchange are touched: the caller may be gone.
    exchange->phase.stop();
    exchange->deadline.stop();
    // Deferred deletion because the reply is still read below.
    reply->deleteLater();
    // A recorded failure takes precedence, so its specific text is reported instead of the status
    // or transfer error it caused.
    if (exchange->failure) throw UpdateFailure(*exchange->failure);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() != 200)
        throw UpdateFailure("Unexpected update response");
    if (reply->error() != QNetworkReply::NoError) throw UpdateFailure("Transfer failed");
    // Bytes that came with the end of the reply.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty()) {
        if (exchange->received + rest.size() > limits.maxBytes)
            throw UpdateFailure(limits.oversizeText);
        exchange->received += rest.size();
        onChunk(rest);
    }
}

}  // namespace quorvane
