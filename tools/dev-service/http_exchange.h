#pragma once

// The service's own view of one HTTP exchange: a request as the handlers read it and an answer
// written out by hand, so that any status and any bytes can be sent (the test switches need both).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace devservice {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request: method ("GET", "POST", …), the fully encoded path without its query, the query,
// the headers with lower-case names, the body, and whether the peer is on this machine.
struct ServiceRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    bool fromLoopback = false;  // the peer's address is a loopback address

    // The first header of that (lower-case) name, empty when there is none.
    QByteArray header(const QByteArray& lowerName) const;
};

// One answer. The body is sent as it stands with its length, unless `declaredLength` says
// otherwise (a truncated answer); `close` ends the connection once the answer is written.
struct ServiceAnswer {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    qsizetype declaredLength = -1;
    bool close = false;
};

// A JSON object answer (application/json; charset=utf-8).
ServiceAnswer jsonAnswer(int status, const QJsonObject& object);
// The service's failure answer: {"error": code}.
ServiceAnswer errorAnswer(int status, const char* code);
// An answer without a body (204, or a status a test asked for).
ServiceAnswer emptyAnswer(int status);
// A small HTML page.
ServiceAnswer htmlAnswer(int status, const QByteArray& html);

// The answer as HTTP/1.1 bytes: status line, headers (Content-Length, Cache-Control: no-store,
// Connection: close when closing) and body.
QByteArray serializeAnswer(const ServiceAnswer& answer);

// "OK", "Not Found", … ("Status" for codes without a registered phrase).
QByteArray reasonPhrase(int status);

}  // namespace devservice
