#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "channel/value.h"

namespace sound {

// Typed lookups into a method's argument map. They are strict about kinds: a value of any other
// kind, like an absent key, reads as the fallback (an integer is never taken for a double).

bool argBool(const ValueMap& arguments, std::string_view key, bool fallback);
std::int32_t argInt(const ValueMap& arguments, std::string_view key, std::int32_t fallback);
double argDouble(const ValueMap& arguments, std::string_view key, double fallback);
std::string argString(const ValueMap& arguments, std::string_view key, std::string_view fallback);
// An empty byte list unless the key holds a byte list.
Bytes argBytes(const ValueMap& arguments, std::string_view key);
// An empty list unless the key holds a list of values.
ValueList argList(const ValueMap& arguments, std::string_view key);
}  // namespace sound
