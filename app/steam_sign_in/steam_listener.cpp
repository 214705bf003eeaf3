/*
 * Serves the browser's return from a Steam sign-in on a loopback HTTP port. CappedTcpServer
 * accepts the raw sockets, limits how many stay open, how many bytes each may send and how long
 * each may idle, then queues them for the QAbstractHttpServer base that bind() attaches it to.
 * Each parsed request reaches handleRequest or missingHandler; both restart the socket's idle
 * timer and answer through writeAnswer. handleRequest filters with isBrowserReturn, sends the
 * page, then lets settle read status and code and fire the callback once, guarded by settled_.
 * listen() must come first; close() stops accepting and aborts what is open.
 */
#include "app/steam_sign_in/steam_listener.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <utility>

#include "app/steam_sign_in/steam_texts.h"

namespace quorvane {

namespace {

// The target is counted as "/steam?" (7 bytes) plus the encoded query, so the query itself may be
// at most 1017 bytes.
constexpr qsizetype kMaxTargetBytes = 1024;
constexpr qsizetype kMaxHeaders = 64;
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
// The count covers every request on one connection together, since nothing resets it when a
// request completes.
constexpr qint64 kMaxConnectionBytes = 64 * 1024;
// A browser returns over one or two connections; more at once are someone else's.
constexpr qsizetype kMaxOpenConnections = 8;

// Accepts loopback connections: at most kMaxOpenConnections at once (a further one is closed as
// soon as it is accepted); drops any that sends more than kMaxConnectionBytes, before the HTTP
// layer buffers it all, or that brings no complete request within the idle limit.
class CappedTcpServer final : public QTcpServer {
  public:
    CappedTcpServer(std::chrono::milliseconds idleLimit, QObject* parent)
        : QTcpServer(parent), idleLimit_(idleLimit) {}

    // Drops every accepted connection that is still open.
    void abortConnections() {
        // The list is emptied before aborting, and each QPointer is checked because a socket
        // already destroyed reads as null.
        const QList<QPointer<QTcpSocket>> open = std::exchange(sockets_, {});
        for (const QPointer<QTcpSocket>& socket : open) {
            if (socket) socket->abort();
        }
    }

    // A complete request arrived on socket: its idle limit starts again.
    static void requestArrived(QTcpSocket* socket) {
        // The timer is found by its object name, so a socket without one is left alone.
        if (auto* idle = socket->findChild<QTimer*>(kIdleTimerName)) idle->start();
    }

  protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Closed or destroyed sockets are pruned before counting, so only live connections hold
        // one of the eight places.
        sockets_.removeIf([](const QPointer<QTcpSocket>& each) {
            return each.isNull() || each->state() != QAbstractSocket::ConnectedState;
        });
        // The refused socket is never passed to addPendingConnection, so the HTTP layer never sees
        // it.
        if (sockets_.size() >= kMaxOpenConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // Connected before the HTTP layer's own handler, so this one sees each chunk first.
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
            *received += socket->bytesAvailable();
            if (*received > kMaxConnectionBytes) socket->abort();
        });
        // Parented to the socket, so the timer goes away with it; single-shot, so only a request
        // arriving restarts it.
        auto* idle = new QTimer(socket);
        idle->setObjectName(kIdleTimerName);
        idle->setSingleShot(true);
        idle->setInterval(idleLimit_);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        idle->start();
        sockets_.append(socket);
        // Queued for the HTTP layer only after the byte counter and idle timer are attached, so
        // both watch the socket from its first byte.
        addPendingConnection(socket);
    }

  private:
    static constexpr QLatin1StringView kIdleTimerName{"idle"};

    const std::chrono::milliseconds idleLimit_;
    QList<QPointer<QTcpSocket>> sockets_;
};

// Any body bytes, any Transfer-Encoding header, or a Content-Length other than "0" counts as a
// body; "Content-Length: 00" therefore counts as one too.
bool hasBody(const QHttpServerRequest& request) {
    if (!request.body().isEmpty()) return true;
    for (const auto& [name, value] : request.headers()) {
        const QByteArray lower = name.toLower();
        if (lower == "transfer-encoding") return true;
        if (lower == "content-length" && value.trimmed() != "0") return true;
    }
    return false;
}

// Every matching header contributes its own entry in order, so a repeated header shows up as
// several values and callers can reject it.
QList<QByteArray> headerValues(const QHttpServerRequest& request, QByteArrayView lowerName) {
    QList<QByteArray> values;
    for (const auto& [name, value] : request.headers()) {
        if (name.toLower() == lowerName) values.append(value.trimmed());
    }
    return values;
}

// Absent, or given once with exactly the expected value (compared without regard to case).
bool absentOr(const QHttpServerRequest& request, QByteArrayView lowerName,
              QByteArrayView expected) {
    const QList<QByteArray> values = headerValues(request, lowerName);
    // Only the header value is lower-cased, so expected must already be lower-case: "Navigate"
    // passes, while two "navigate" headers fail.
    return values.isEmpty() || (values.size() == 1 && values.front().toLower() == expected);
}

// headers must be empty or end each line with "\r\n"; an empty body still gets "Content-Length:
// 0", so the client knows the answer is complete.
void writeAnswer(QTcpSocket* socket, QByteArrayView statusLine, QByteArrayView headers,
                 const QByteArray& body) {
    QByteArray answer;
    answer += statusLine;
    answer += "\r\n";
    answer += headers;
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    answer += body;
    socket->write(answer);
    // Out now: the listener may close as soon as the return is handed on.
    socket->flush();
}

}  // namespace

SteamListener::SteamListener(QObject* parent, std::chrono::milliseconds idleLimit)
    : QAbstractHttpServer(parent), idleLimit_(idleLimit) {}

SteamListener::~SteamListener() {
    close();
}

// Port 0 lets the system choose. On failure the new server is deleted and tcp_ is left as it was.
bool SteamListener::listen() {
    auto* tcp = new CappedTcpServer(idleLimit_, this);
    if (!tcp->listen(QHostAddress::LocalHost, 0)) {
        delete tcp;
        return false;
    }
    tcp_ = tcp;
    bind(tcp);
    return true;
}

quint16 SteamListener::port() const {
    // Gives 0 before listen() and after close(), because a closed server no longer reports
    // listening.
    return tcp_ && tcp_->isListening() ? tcp_->serverPort() : 0;
}

void SteamListener::close() {
    if (!tcp_) return;
    tcp_->close();
    // The cast holds because listen() only ever stores a CappedTcpServer. Closing first means no
    // new connection is accepted while the open ones are dropped.
    static_cast<CappedTcpServer*>(tcp_.data())->abortConnections();
}

bool SteamListener::isBrowserReturn(const QHttpServerRequest& request) const {
    if (request.method() != QHttpServerRequest::Method::Get) return false;
    const QUrl url = request.url();
    // The path must be exactly "/steam", so "/steam/" gives 404.
    if (url.path(QUrl::FullyEncoded) != QLatin1String("/steam")) return false;
    const qsizetype target =
        qsizetype(sizeof("/steam?") - 1) + url.query(QUrl::FullyEncoded).size();
    if (target > kMaxTargetBytes) return false;

    const QList<QPair<QByteArray, QByteArray>> headers = request.headers();
    qsizetype headerBytes = 0;
    for (const auto& [name, value] : headers)
        headerBytes += name.size() + value.size();
    // Only names and values are summed, not colons or line breaks.
    if (headers.size() > kMaxHeaders || headerBytes > kMaxHeaderBytes) return false;
    if (hasBody(request)) return false;

    const QByteArray host = "127.0.0.1:" + QByteArray::number(port());
    // The list must hold exactly this one value, so a missing Host, a repeated Host,
    // "localhost:<port>" or another port all fail.
    if (headerValues(request, "host") != QList<QByteArray>{host}) return false;
    if (!headerValues(request, "origin").isEmpty()) return false;
    if (!absentOr(request, "sec-fetch-mode", "navigate")) return false;
    if (!absentOr(request, "sec-fetch-dest", "document")) return false;

    QSet<QString> keys;
    // Keys are compared after decoding, so "st%61tus" repeats "status" and is refused.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (keys.contains(key)) return false;
        keys.insert(key);
    }
    return true;
}

bool SteamListener::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Every parsed request restarts the idle timer, including those that go on to get 404.
    CappedTcpServer::requestArrived(socket);
    if (!isBrowserReturn(request)) {
        writeAnswer(socket, "HTTP/1.1 404 Not Found", {}, {});
        return true;
    }
    writeAnswer(socket, "HTTP/1.1 200 OK",
                "Content-Type: text/html; charset=utf-8\r\n"
                "Cache-Control: no-store\r\n"
                "Referrer-Policy: no-referrer\r\n",
                QByteArray(texts::kReturnPage));
    // Settled only after the page is written and flushed, so the browser has its answer even if
    // the callback closes the listener.
    settle(request);
    return true;
}

void SteamListener::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    CappedTcpServer::requestArrived(socket);
    writeAnswer(socket, "HTTP/1.1 404 Not Found", {}, {});
}

void SteamListener::settle(const QHttpServerRequest& request) {
    if (settled_) return;
    // Anchored, so the code must be exactly 48 characters of lower-case hex: 47 digits, or
    // upper-case letters, do not settle.
    static const QRegularExpression kCode(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{48}")));
    const QUrlQuery query(request.url());
    const QString status = query.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded);
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    std::optional<sound::ValueMap> members;
    if ((status == QLatin1String("ok") || status == QLatin1String("pending")) &&
        kCode.match(code).hasMatch()) {
        members = sound::ValueMap{{"status", status.toStdString()}, {"code", code.toStdString()}};
    } else if (status != QLatin1String("error")) {
        return;
    }
    // Set before the callback runs and even when none is set, so a return that arrives afterwards
    // never settles again.
    settled_ = true;
    if (callback_) callback_(std::move(members));
}

}  // namespace quorvane
