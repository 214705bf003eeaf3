#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "channel/value.h"

namespace sound {

// Raised by parseJson for text that is not exactly one well-formed JSON document.
class JsonError : public std::runtime_error {
  public:
    JsonError() : std::runtime_error("Not valid JSON") {}
};

// How parseJson reads numbers.
enum class JsonNumbers {
    kDoubles,       // every number is a double
    kIntegersKept,  // a number written without fraction or exponent that fits is a 64-bit
                    // integer, every other number a double (infinite when out of range)
};

// How parseJson treats a member name given twice in one object.
enum class JsonNames {
    kLastWins,  // the last value counts (files the user may have edited by hand)
    kUnique,    // the text is malformed (service answers, tokens, signed manifests: two readers
                // must never see two different values)
};

// Parses one JSON text into a channel value: objects become maps with string keys, arrays lists,
// true/false bools, null null. Numbers are read the same in every locale. Raises JsonError on
// malformed input; nesting deeper than 64 levels is malformed.
Value parseJson(std::string_view text, JsonNumbers numbers = JsonNumbers::kDoubles,
                JsonNames names = JsonNames::kLastWins);

// Appends a value as compact JSON (no spaces). Doubles use the shortest text that reads back as
// the same double, written the same in every locale; non-finite numbers become null; byte and
// typed lists become arrays.
void appendJson(std::string& out, const Value& value);

// Appends UTF-8 text as a JSON string, escaping quotes, backslashes and control characters.
void appendJsonString(std::string& out, std::string_view text);
// Appends a float with the shortest text that reads back as the same float (-0 prints as 0).
void appendJsonFloat(std::string& out, float value);
// Appends a double with the shortest text that reads back as the same double (-0 prints as 0).
void appendJsonDouble(std::string& out, double value);

}  // namespace sound
