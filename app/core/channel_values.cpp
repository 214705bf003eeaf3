/*
 * Reads fields of decoded channel values without raising. field finds a map entry, and each typed
 * reader takes the pointer it returns, so a missing field (null) and a value of the wrong kind
 * both give none. The builders turn optional text and key-value lists into values to send.
 */
#include "app/core/channel_values.h"

#include <cmath>
#include <string>

namespace quorvane::values {

const sound::Value* field(const sound::Value& map, std::string_view key) {
    if (!map.is<sound::ValueMap>()) return nullptr;
    const sound::ValueMap& entries = map.as<sound::ValueMap>();
    // The key is looked up as a text value, so an entry keyed by any other kind is not found.
    const auto found = entries.find(sound::Value(std::string(key)));
    return found == entries.end() ? nullptr : &found->second;
}

std::optional<double> finiteNumber(const sound::Value* value) {
    if (value == nullptr) return std::nullopt;
    double number = 0;
    if (value->is<double>()) {
        number = value->as<double>();
    } else if (value->is<std::int32_t>()) {
        number = value->as<std::int32_t>();
    } else if (value->is<std::int64_t>()) {
        // A 64-bit integer beyond 2^53 may lose precision as a double.
        number = static_cast<double>(value->as<std::int64_t>());
    } else {
        return std::nullopt;
    }
    // Only a double can fail here: NaN and the infinities give none.
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<std::int64_t> integer(const sound::Value* value) {
    if (value == nullptr) return std::nullopt;
    // A double such as 3.0 is refused even though it has no fraction.
    if (value->is<std::int32_t>()) return value->as<std::int32_t>();
    if (value->is<std::int64_t>()) return value->as<std::int64_t>();
    return std::nullopt;
}

std::optional<QString> text(const sound::Value* value) {
    if (value == nullptr || !value->is<std::string>()) return std::nullopt;
    const std::string& utf8 = value->as<std::string>();
    // Converted with its byte length, so embedded NUL bytes are kept.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool isTrue(const sound::Value* value) {
    return value != nullptr && value->is<bool>() && value->as<bool>();
}

bool isFalse(const sound::Value* value) {
    return value != nullptr && value->is<bool>() && !value->as<bool>();
}

std::optional<QString> deviceId(const sound::Value* value) {
    std::optional<QString> id = text(value);
    // An empty id counts as no device, so callers need not test for both.
    if (id && id->isEmpty()) return std::nullopt;
    return id;
}

sound::Value textValue(const std::optional<QString>& value) {
    if (!value) return {};
    return value->toStdString();
}

sound::Value arguments(std::initializer_list<std::pair<const char*, sound::Value>> entries) {
    sound::ValueMap map;
    for (const auto& [key, value] : entries)
        map.insert_or_assign(sound::Value(key), value);
    return map;
}

}  // namespace quorvane::values
