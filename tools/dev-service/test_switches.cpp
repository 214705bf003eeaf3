#include "tools/dev-service/test_switches.h"

#include "tools/dev-service/request_body.h"

namespace devservice {
namespace {

// A shade over the 64 KiB that clients read at most.
constexpr qsizetype kOversizedBytes = 70 * 1024;

}  // namespace

std::optional<Malformation> malformationNamed(const QString& name) {
    static const QHash<QString, Malformation> names = {
        {"text", Malformation::Text},           {"array", Malformation::Array},
        {"utf8", Malformation::BadUtf8},        {"bom", Malformation::ByteOrder},
        {"truncated", Malformation::Truncated}, {"oversized", Malformation::Oversized},
        {"empty", Malformation::Empty},         {"repeated", Malformation::RepeatedName},
    };
    const auto it = names.constFind(name);
    if (it == names.cend()) return std::nullopt;
    return it.value();
}

std::optional<ServiceAnswer> TestSwitch::answer() const {
    if (!redirect.isEmpty()) {
        ServiceAnswer answer = emptyAnswer(redirectStatus);
        answer.headers.emplaceBack("Location", redirect.toUtf8());
        return answer;
    }
    if (status != 0) return errorAnswer(status, "switched");
    if (malformation == Malformation::None || malformation == Malformation::RepeatedName)
        return std::nullopt;

    ServiceAnswer answer = jsonAnswer(200, {});
    switch (malformation) {
        case Malformation::None:
        case Malformation::RepeatedName:
            break;
        case Malformation::Text:
            answer.body = "<html><body>Service error</body></html>";
            break;
        case Malformation::Array:
            answer.body = R"(["accessToken","refreshToken"])";
            break;
        case Malformation::BadUtf8:
            answer.body = "{\"accessToken\":\"\xC3\x28\"}";
            break;
        case Malformation::ByteOrder:
            answer.body = "\xEF\xBB\xBF{}";
            break;
        case Malformation::Truncated:
            answer.body = R"({"accessToken":"a)";
            answer.declaredLength = 4096;
            answer.close = true;
            break;
        case Malformation::Oversized:
            answer.body = R"({"padding":")" + QByteArray(kOversizedBytes, 'x') + R"("})";
            break;
        case Malformation::Empty:
            answer.body.clear();
            break;
    }
    return answer;
}

void TestSwitch::alter(ServiceAnswer& own) const {
    if (malformation != Malformation::RepeatedName || !own.body.startsWith("{\"")) return;
    // The service's member names hold no escapes: the first name ends at the next quote.
    const qsizetype end = own.body.indexOf('"', 2);
    if (end < 0) return;
    own.body.insert(1, own.body.mid(1, end) + ":\"repeated\",");
}

std::optional<std::pair<QString, TestSwitch>> switchFromJson(const QJsonObject& object,
                                                             QString* error) {
    const QString path = object.value("path").toString();
    if (!path.startsWith('/')) {
        *error = QStringLiteral("\"path\" must start with /");
        return std::nullopt;
    }
    TestSwitch result;
    const auto integer = [&](const char* name, int low, int high, int fallback, int* out) {
        if (object.value(QLatin1String(name)).isUndefined()) {
            *out = fallback;
            return true;
        }
        const auto value = integerMember(object, name, low, high);
        if (!value) {
            *error = QStringLiteral("\"%1\" must be an integer from %2 to %3")
                         .arg(name)
                         .arg(low)
                         .arg(high);
            return false;
        }
        *out = static_cast<int>(*value);
        return true;
    };
    if (!integer("status", 100, 599, 0, &result.status) ||
        !integer("delayMs", 0, 600000, 0, &result.delayMs) ||
        !integer("redirectStatus", 300, 399, 302, &result.redirectStatus) ||
        !integer("times", 1, 1000000, -1, &result.times)) {
        return std::nullopt;
    }
    result.redirect = object.value("redirect").toString();
    const QJsonValue malformed = object.value("malformed");
    if (!malformed.isUndefined()) {
        const auto kind = malformationNamed(malformed.toString());
        if (!kind) {
            *error = QStringLiteral("unknown \"malformed\" kind");
            return std::nullopt;
        }
        result.malformation = *kind;
    }
    return std::pair{path, result};
}

std::optional<TestSwitch> SwitchBoard::take(const QString& path) {
    const auto it = switches_.find(path);
    if (it == switches_.end()) return std::nullopt;
    const TestSwitch result = it.value();
    if (it->times > 0 && --it->times == 0) switches_.erase(it);
    return result;
}

}  // namespace devservice
