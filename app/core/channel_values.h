#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "channel/value.h"

// Lenient readers of decoded values (host replies and the settings file): each says whether a
// value has the wanted shape instead of raising, so that one odd field never spoils a whole
// reply or file. And the builders of the argument maps the app sends.
namespace quorvane::values {

// The entry for key in map, or null when the value is not a map or has no such key.
const sound::Value* field(const sound::Value& map, std::string_view key);

// Any numeric kind (32- or 64-bit integer, double) that is finite, as a double.
std::optional<double> finiteNumber(const sound::Value* value);
// A 32- or 64-bit integer (a number written with a fraction is not one).
std::optional<std::int64_t> integer(const sound::Value* value);
// Text (UTF-8 on the channel and in files).
std::optional<QString> text(const sound::Value* value);
// Exactly true / exactly false; null, absent and every other kind are neither.
bool isTrue(const sound::Value* value);
bool isFalse(const sound::Value* value);

// A device id as the controller keeps it: null for none, and an empty text counts as none.
std::optional<QString> deviceId(const sound::Value* value);

// Text for the channel: UTF-8, or null when there is none.
sound::Value textValue(const std::optional<QString>& value);

// A method's argument map from key-value pairs.
sound::Value arguments(std::initializer_list<std::pair<const char*, sound::Value>> entries);

}  // namespace quorvane::values
