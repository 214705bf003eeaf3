#include "channel/arguments.h"

namespace sound {
namespace {
// The value under key when it has kind T, otherwise nullptr.
template <typename T>
const T* find(const ValueMap& arguments, std::string_view key) {
    const auto entry = arguments.find(Value(std::string(key)));
    if (entry == arguments.end() || !entry->second.is<T>()) return nullptr;
    return &entry->second.as<T>();
}

}  // namespace

bool argBool(const ValueMap& arguments, std::string_view key, bool fallback) {
    const bool* value = find<bool>(arguments, key);
    return value ? *value : fallback;
}

std::int32_t argInt(const ValueMap& arguments, std::string_view key, std::int32_t fallback) {
    const std::int32_t* value = find<std::int32_t>(arguments, key);
    return value ? *value : fallback;
}

double argDouble(const ValueMap& arguments, std::string_view key, double fallback) {
    const double* value = find<double>(arguments, key);
    return value ? *value : fallback;
}

std::string argString(const ValueMap& arguments, std::string_view key, std::string_view fallback) {
    const std::string* value = find<std::string>(arguments, key);
    return value ? *value : std::string(fallback);
}

Bytes argBytes(const ValueMap& arguments, std::string_view key) {
    const Bytes* value = find<Bytes>(arguments, key);
    return value ? *value : Bytes();
}

ValueList argList(const ValueMap& arguments, std::string_view key) {
    const ValueList* value = find<ValueList>(arguments, key);
    return value ? *value : ValueList();
}

}  // namespace sound
