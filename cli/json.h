#pragma once

#include <string>
#include <string_view>

#include "channel/value.h"

namespace cli {

// Parses one JSON text into a channel value: objects become maps with string keys, arrays lists,
// numbers doubles, true/false bools, null null. Raises std::runtime_error on malformed input.
sound::Value parseJson(std::string_view text);

// Appends a value as compact JSON (no spaces). Doubles use the shortest text that reads back as
// the same double; non-finite numbers become null; byte and typed lists become arrays.
void appendJson(std::string& out, const sound::Value& value);

// Appends a float with the shortest text that reads back as the same float (-0 prints as 0).
void appendJsonFloat(std::string& out, float value);
// Appends a double with the shortest text that reads back as the same double (-0 prints as 0).
void appendJsonDouble(std::string& out, double value);

}  // namespace cli
