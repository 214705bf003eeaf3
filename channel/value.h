#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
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

    // Equality and ordering of the variant, spelled out for Value: the variant's own operators
    // cannot decide whether a kind that contains Value is comparable, since that asks the same
    // question again. NaN compares unordered, as a double does.
    friend bool operator==(const Value& left, const Value& right) {
        return static_cast<const ValueVariant&>(left) == static_cast<const ValueVariant&>(right);
    }
    friend std::partial_ordering operator<=>(const Value& left, const Value& right) {
        if (left.index() != right.index()) return left.index() <=> right.index();
        return std::visit(
            [&right](const auto& item) -> std::partial_ordering {
                using Kind = std::decay_t<decltype(item)>;
                const Kind& other = std::get<Kind>(right);
                if constexpr (std::is_same_v<Kind, std::vector<Value>> ||
                              std::is_same_v<Kind, std::map<Value, Value>>) {
                    return std::lexicographical_compare_three_way(item.begin(), item.end(),
                                                                  other.begin(), other.end());
                } else {
                    return item <=> other;
                }
            },
            static_cast<const ValueVariant&>(left));
    }
};

}  // namespace sound
