// Feeds arbitrary text to the JSON reader in each of its modes. Malformed text must end in
// JsonError; whatever parses must re-encode to text that parses to the same value, and the modes
// must agree with one another.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "channel/json.h"

namespace {

using sound::JsonNames;
using sound::JsonNumbers;
using sound::Value;
using sound::ValueList;
using sound::ValueMap;

void require(bool condition) {
    if (!condition) std::abort();
}

std::optional<Value> parse(std::string_view text, JsonNumbers numbers, JsonNames names) {
    try {
        return sound::parseJson(text, numbers, names);
    } catch (const sound::JsonError&) {
        return std::nullopt;
    }
}

std::string encode(const Value& value) {
    std::string text;
    sound::appendJson(text, value);
    return text;
}

// The value as its encoding keeps it: a number out of the double's range (infinite) is written
// as null. The reader makes no other kind that the encoding changes.
Value asWritten(const Value& value) {
    if (value.is<double>() && !std::isfinite(value.as<double>())) return Value();
    if (value.is<ValueList>()) {
        ValueList items;
        for (const Value& item : value.as<ValueList>())
            items.push_back(asWritten(item));
        return items;
    }
    if (value.is<ValueMap>()) {
        ValueMap members;
        for (const auto& [key, item] : value.as<ValueMap>())
            members.emplace(key, asWritten(item));
        return members;
    }
    return value;
}

// Whether a value read with kIntegersKept holds the same numbers as one read from the same text
// with kDoubles: a kept integer is the double's exact value rounded as the double reader rounds.
bool sameNumbers(const Value& kept, const Value& doubles) {
    if (kept.is<std::int64_t>())
        return doubles.is<double>() &&
               static_cast<double>(kept.as<std::int64_t>()) == doubles.as<double>();
    if (kept.is<ValueList>()) {
        if (!doubles.is<ValueList>()) return false;
        const ValueList& left = kept.as<ValueList>();
        const ValueList& right = doubles.as<ValueList>();
        if (left.size() != right.size()) return false;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (!sameNumbers(left[i], right[i])) return false;
        return true;
    }
    if (kept.is<ValueMap>()) {
        if (!doubles.is<ValueMap>()) return false;
        const ValueMap& left = kept.as<ValueMap>();
        const ValueMap& right = doubles.as<ValueMap>();
        if (left.size() != right.size()) return false;
        for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r)
            if (!(l->first == r->first) || !sameNumbers(l->second, r->second)) return false;
        return true;
    }
    return kept == doubles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<Value> doubles = parse(text, JsonNumbers::kDoubles, JsonNames::kLastWins);
    const std::optional<Value> kept = parse(text, JsonNumbers::kIntegersKept, JsonNames::kLastWins);
    const std::optional<Value> unique = parse(text, JsonNumbers::kDoubles, JsonNames::kUnique);
    // How numbers are read never decides whether text is JSON; a text without repeated names
    // reads the same under both name rules, and a repeated name only ever makes text malformed.
    require(doubles.has_value() == kept.has_value());
    require(!unique || (doubles && *unique == *doubles));
    if (!doubles) return 0;
    require(sameNumbers(*kept, *doubles));

    // The encoding names each member once, so the strict reader takes it, and gives back the value
    // (-0 and 0 compare equal, as they print the same).
    const std::string encoded = encode(*doubles);
    const std::optional<Value> again = parse(encoded, JsonNumbers::kDoubles, JsonNames::kUnique);
    require(again && *again == asWritten(*doubles));
    require(encode(*again) == encoded);

    // With integers kept a whole double may come back as an integer; its text stays the same.
    const std::string keptEncoded = encode(*kept);
    const std::optional<Value> keptAgain =
        parse(keptEncoded, JsonNumbers::kIntegersKept, JsonNames::kUnique);
    require(keptAgain && encode(*keptAgain) == keptEncoded);
    return 0;
}
