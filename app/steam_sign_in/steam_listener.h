#pragma once

#include <QAbstractHttpServer>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

#include "channel/value.h"

class QTcpServer;
class QTcpSocket;

namespace quorvane {

// The loopback listener the browser comes back to after a Steam sign-in: HTTP on 127.0.0.1 at a
// port the system picks. GET /steam, made as the browser's own top-level navigation, is answered
// with the return page; every other request with 404 and an empty body. The first such return
// that settles the sign-in is handed on: status "ok" or "pending" with a code of 48 lower-case
// hexadecimal digits gives {"status", "code"}, status "error" gives none; any other return only
// gets the page.
//
// A return counts only when it looks like the browser navigating to us and nothing else can be
// smuggled in: no Origin header (a page's fetch or form post carries one), Sec-Fetch-Mode absent or
// "navigate" and Sec-Fetch-Dest absent or "document" (browsers that send them), Host exactly
// "127.0.0.1:<port>" (no rebound name), each query key at most once, no body, a request target of
// at most 1 KiB and at most 64 headers of 16 KiB together. A connection that sends more than
// 64 KiB in all, or brings no complete request within the idle limit, is dropped; at most 8
// connections are open at once, and a further one is closed as soon as it is accepted. UI thread
// only.
class SteamListener : public QAbstractHttpServer {
    Q_OBJECT
  public:
    // The settled return: the query's "status" and "code", or none for status "error".
    using Callback = std::function<void(std::optional<sound::ValueMap>)>;

    // How long a connection may stay open without a complete request.
    static constexpr std::chrono::milliseconds kIdleLimit{10'000};

    explicit SteamListener(QObject* parent = nullptr,
                           std::chrono::milliseconds idleLimit = kIdleLimit);
    // Closes first.
    ~SteamListener() override;

    // Starts listening; false when no port could be had.
    bool listen();
    // The port while listening, else 0.
    quint16 port() const;
    // Called once, for the first return that settles the sign-in, after its page is sent.
    void onCallback(Callback callback) { callback_ = std::move(callback); }
    // Stops listening and drops every open connection at once; the port is free when it returns.
    void close();

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    bool isBrowserReturn(const QHttpServerRequest& request) const;
    void settle(const QHttpServerRequest& request);

    const std::chrono::milliseconds idleLimit_;
    QPointer<QTcpServer> tcp_;
    Callback callback_;
    bool settled_ = false;
};

}  // namespace quorvane
