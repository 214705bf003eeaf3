/*
 * Builds the service's HTTP answers and writes them out as raw HTTP/1.1 bytes. The builder
 * functions fill a ServiceAnswer with a status, usually one Content-Type header, and a body.
 * serializeAnswer then writes the caller's headers first, followed by Content-Length,
 * Cache-Control and, when asked, Connection. ServiceRequest::header is the lookup handlers use on
 * the request side.
 */
#include "tools/dev-service/http_exchange.h"

#include <QJsonDocument>

namespace devservice {

// Linear scan with exact byte comparison, so the caller must pass the name already in lower case;
// a missing header and a header with an empty value both come back empty.
QByteArray ServiceRequest::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) return value;
    }
    return {};
}

ServiceAnswer jsonAnswer(int status, const QJsonObject& object) {
    ServiceAnswer answer;
    answer.status = status;
    answer.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
    // Compact leaves out indentation and line breaks inside the JSON text.
    answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return answer;
}

ServiceAnswer errorAnswer(int status, const char* code) {
    // The code is read as Latin-1; for example, errorAnswer(404, "not_found") gives the body
    // {"error":"not_found"} with the JSON content type.
    return jsonAnswer(status, QJsonObject{{"error", QString::fromLatin1(code)}});
}

// No headers and an empty body; for statuses other than 204 and 304, serializeAnswer still writes
// "Content-Length: 0".
ServiceAnswer emptyAnswer(int status) {
    ServiceAnswer answer;
    answer.status = status;
    return answer;
}

ServiceAnswer htmlAnswer(int status, const QByteArray& html) {
    ServiceAnswer answer;
    answer.status = status;
    answer.headers.emplaceBack("Content-Type", "text/html; charset=utf-8");
    answer.body = html;
    return answer;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // Fallback for unlisted codes, so 418 becomes the status line "HTTP/1.1 418 Status".
            return "Status";
    }
}

QByteArray serializeAnswer(const ServiceAnswer& answer) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                       reasonPhrase(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        bytes += name + ": " + value + "\r\n";
    // 204 and 304 carry no body and no length.
    if (answer.status != 204 && answer.status != 304) {
        // A non-negative declaredLength wins over the real size; a 10-byte body with
        // declaredLength 100 advertises 100 while only 10 bytes follow.
        const qsizetype length =
            answer.declaredLength >= 0 ? answer.declaredLength : answer.body.size();
        bytes += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    // Every answer, errors included, is marked no-store.
    bytes += "Cache-Control: no-store\r\n";
    if (answer.close) bytes += "Connection: close\r\n";
    bytes += "\r\n";
    // The empty line above ends the headers; for 204 and 304 any body that was set is dropped.
    if (answer.status != 204 && answer.status != 304) bytes += answer.body;
    return bytes;
}

}  // namespace devservice
