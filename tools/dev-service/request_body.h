#pragma once

// Strict reading of JSON request bodies: what a handler gets has passed every check, and what
// fails is refused with the answer the client sees.

#include <QByteArrayView>
#include <QJsonObject>
#include <QMap>
#include <initializer_list>
#include <optional>
#include <variant>

#include "tools/dev-service/http_exchange.h"

namespace devservice {

// Longest text a request member may carry, in characters.
inline constexpr qsizetype kMaxFieldLength = 4096;

// True when `bytes` are UTF-8 without errors and without a leading byte-order mark.
bool isStrictUtf8(QByteArrayView bytes);

// The body as one JSON object. Refused with 415 when the content type is not application/json
// (a charset, when given, must be utf-8) and with 400 when the body is not strict UTF-8, not
// JSON, not an object, or has text after the object.
std::variant<QJsonObject, ServiceAnswer> readJsonObject(const ServiceRequest& request);

using RequestFields = QMap<QString, QString>;

// The named members of the body's object, each of which must be a string of at most
// kMaxFieldLength characters; otherwise refused as readJsonObject does, or with 400. Members not
// named are ignored.
std::variant<RequestFields, ServiceAnswer> readFields(const ServiceRequest& request,
                                                      std::initializer_list<const char*> names);

// The member `name` of `object` when it is a JSON number with an integer value in [low, high].
std::optional<qint64> integerMember(const QJsonObject& object, const char* name, qint64 low,
                                    qint64 high);

}  // namespace devservice
