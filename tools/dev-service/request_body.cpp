/*
 * Validates JSON request bodies in stages, each returning either the value or the refusal answer
 * in a std::variant. readJsonObject checks the content type, then strict UTF-8, then parses the
 * body into one object. readFields builds on it by demanding named string members. Handlers return
 * any refusal unchanged.
 */
#include "tools/dev-service/request_body.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

namespace devservice {
namespace {

// "application/json" with at most a utf-8 charset among its parameters.
bool isJsonContentType(const QByteArray& value) {
    // The media type is compared after trimming and lower-casing, so "Application/JSON ;
    // charset=\"UTF-8\"" passes, "application/json; charset=latin1" fails, and parameters other
    // than charset are ignored.
    const QList<QByteArray> parts = value.split(';');
    if (parts.first().trimmed().toLower() != "application/json") return false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed().toLower();
        if (parameter.isEmpty()) continue;
        if (!parameter.startsWith("charset=")) continue;
        QByteArray charset = parameter.mid(8);
        // Quotes are removed only when the value both starts and ends with one.
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
            charset = charset.mid(1, charset.size() - 2);
        }
        if (charset != "utf-8") return false;
    }
    return true;
}

}  // namespace

bool isStrictUtf8(QByteArrayView bytes) {
    // A byte-order mark is refused explicitly, before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF")) return false;
    // Stateless makes an incomplete sequence at the end of the body count as an error instead of
    // being held back for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Only the error flag is used; the decoded text is discarded.
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

std::variant<QJsonObject, ServiceAnswer> readJsonObject(const ServiceRequest& request) {
    if (!isJsonContentType(request.header("content-type"))) {
        return errorAnswer(415, "json_required");
    }
    if (!isStrictUtf8(request.body)) return errorAnswer(400, "malformed_body");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // Trailing text after the object shows up as a parse error, and a top-level array or scalar is
    // refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return errorAnswer(400, "malformed_body");
    }
    return document.object();
}

std::variant<RequestFields, ServiceAnswer> readFields(const ServiceRequest& request,
                                                      std::initializer_list<const char*> names) {
    auto read = readJsonObject(request);
    // A refusal from readJsonObject is passed through unchanged.
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return std::move(*refusal);
    const QJsonObject& object = std::get<QJsonObject>(read);
    RequestFields fields;
    for (const char* name : names) {
        const QJsonValue value = object.value(QLatin1String(name));
        // A missing member, a number or a null is refused the same way as an over-long string;
        // QString::size counts UTF-16 code units.
        if (!value.isString() || value.toString().size() > kMaxFieldLength) {
            return errorAnswer(400, "invalid_fields");
        }
        // A name listed twice just writes the same key again.
        fields.insert(QString::fromLatin1(name), value.toString());
    }
    return fields;
}

std::optional<qint64> integerMember(const QJsonObject& object, const char* name, qint64 low,
                                    qint64 high) {
    const QJsonValue value = object.value(QLatin1String(name));
    // JSON numbers arrive as doubles; a missing member or any other type gives nullopt.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The range test runs first, so the cast to qint64 only happens on in-range values; 2.5 casts
    // to 2, which differs from 2.5, so it is refused, while 3.0 passes.
    if (number < static_cast<double>(low) || number > static_cast<double>(high) ||
        number != static_cast<double>(static_cast<qint64>(number))) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

}  // namespace devservice
