#pragma once

// Tests' stand-in for the browser's last step: raw HTTP/1.1 requests to the Steam sign-in's
// loopback listener, read back while the listener runs on the same thread's event loop.

#include <QByteArray>
#include <QList>

namespace quorvane::testing {

// One answer as the socket read it.
struct RawAnswer {
    int status = 0;             // 0: the connection ended (or 5 s passed) without a whole answer
    QList<QByteArray> headers;  // "Name: value" lines
    QByteArray body;

    // The first header of that (lower-case) name, trimmed; empty when there is none.
    QByteArray header(const QByteArray& lowerName) const;
};

// Sends request to 127.0.0.1:port as it stands and reads one answer.
RawAnswer rawExchange(quint16 port, const QByteArray& request);

// The browser's top-level navigation to target ("/steam?…") with the headers a current browser
// sends for one.
RawAnswer navigate(quint16 port, const QByteArray& target);

}  // namespace quorvane::testing
