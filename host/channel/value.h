#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace sound {

class Value;

using ValueList = std::vector<Value>;
using ValueMap = std::map<Value, Value>;
using Bytes = std::vector<std::uint8_t>;

// The variant behind Value; the alternatives are the channel's value kinds in tag order.
using ValueVariant = std::variant<std::monostate,             // null
                                  bool,                       // bool
                                  std::int32_t,               // 32-bit integer
                                  std::int64_t,               // 64-bit integer
                                  double,                     // double
                                  std::string,                // UTF-8 string
                                  Bytes,                      // byte list
                                  std::vector<std::int32_t>,  // 32-bit integer list
                                  std::vector<std::int64_t>,  // 64-bit integer list
                                  std::vector<double>,        // double list
                                  std::vector<float>,         // float list
                                  ValueList,                  // list of values
                                  ValueMap>;                  // map of value to value

// One value on the method channel. Maps are ordered by the variant's ordering (kind first, then
// value), which gives every map a deterministic encoding.
class Value : public ValueVariant {
public:
    using ValueVariant::ValueVariant;
    using ValueVariant::operator=;

    Value() = default;
    // A C string is text, never the bool it would otherwise convert to.
    Value(const char* text) : ValueVariant(std::string(text)) {}

    bool isNull() const noexcept { return std::holds_alternative<std::monostate>(*this); }

    template <typename T>
    bool is() const noexcept {
        return std::holds_alternative<T>(*this);
    }
    template <typename T>
    const T& as() const {
        return std::get<T>(*this);
    }
    template <typename T>
    T& as() {
        return std::get<T>(*this);
    }
};

}  // namespace sound
