/*
 * Plays the browser in tests: rawExchange writes one raw request on a new socket, then polls every
 * 5 ms with qWait, which lets a listener on the same thread answer. Once the header block and the
 * whole Content-Length body have arrived, it splits out the status, the header lines and the body;
 * header() finds a line by its lower-cased name.
 */
#include "app/steam_sign_in/testing/loopback_browser.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace quorvane::testing {

QByteArray RawAnswer::header(const QByteArray& lowerName) const {
    for (const QByteArray& line : headers) {
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one starting with a colon, is skipped.
        if (colon > 0 && line.left(colon).toLower() == lowerName)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawAnswer rawExchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    QByteArray bytes;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QTest::qWait(5);
        bytes += socket.readAll();
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end >= 0) {
            RawAnswer answer;
            const QList<QByteArray> lines = bytes.left(end).split('\n');
            // The status is the second word of the status line; a line without one gives 0.
            answer.status = lines.front().split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i)
                answer.headers.append(lines[i].trimmed());
            // Without a Content-Length the length is 0 and the body empty; otherwise reading goes
            // on until that many body bytes are in.
            const qsizetype length = answer.header("content-length").toLongLong();
            if (bytes.size() - (end + 4) >= length) {
                answer.body = bytes.mid(end + 4, length);  // what follows is the next answer
                return answer;
            }
        }
        // Checked after parsing, so bytes that arrived just before the close are still read as an
        // answer.
        if (socket.state() == QAbstractSocket::UnconnectedState) break;
    }
    return {};
}

RawAnswer navigate(quint16 port, const QByteArray& target) {
    return rawExchange(port, "GET " + target +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                                 "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\n"
                                 "Accept: text/html,application/xhtml+xml\r\n"
                                 "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n"
                                 "Sec-Fetch-User: ?1\r\nSec-Fetch-Dest: document\r\n\r\n");
}

}  // namespace quorvane::testing
