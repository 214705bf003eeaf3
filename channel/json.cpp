#include "channel/json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace sound {

namespace {

// Recursive-descent reader over a string view; depth is bounded so hostile input cannot overflow
// the stack.
class JsonReader {
  public:
    JsonReader(std::string_view text, JsonNumbers numbers, JsonNames names)
        : text_(text), numbers_(numbers), names_(names) {}

    Value document() {
        Value value = parseValue(0);
        skipSpace();
        if (pos_ != text_.size()) fail();
        return value;
    }

  private:
    static constexpr int kMaxDepth = 64;

    [[noreturn]] void fail() const { throw JsonError(); }

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool consume(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    char peek() {
        skipSpace();
        if (pos_ >= text_.size()) fail();
        return text_[pos_];
    }

    Value parseValue(int depth) {
        if (depth > kMaxDepth) fail();
        const char c = peek();
        if (c == '{') return parseObject(depth);
        if (c == '[') return parseArray(depth);
        if (c == '"') return parseString();
        if (consume("true")) return true;
        if (consume("false")) return false;
        if (consume("null")) return Value();
        return parseNumber();
    }

    Value parseObject(int depth) {
        ++pos_;
        ValueMap map;
        if (peek() == '}') {
            ++pos_;
            return map;
        }
        for (;;) {
            if (peek() != '"') fail();
            std::string key = parseString().as<std::string>();
            if (peek() != ':') fail();
            ++pos_;
            Value value = parseValue(depth + 1);
            const auto [member, added] = map.try_emplace(Value(std::move(key)), std::move(value));
            if (!added) {
                if (names_ == JsonNames::kUnique) fail();
                member->second = std::move(value);
            }
            const char next = peek();
            ++pos_;
            if (next == '}') return map;
            if (next != ',') fail();
        }
    }

    Value parseArray(int depth) {
        ++pos_;
        ValueList list;
        if (peek() == ']') {
            ++pos_;
            return list;
        }
        for (;;) {
            list.push_back(parseValue(depth + 1));
            const char next = peek();
            ++pos_;
            if (next == ']') return list;
            if (next != ',') fail();
        }
    }

    unsigned hex4() {
        if (pos_ + 4 > text_.size()) fail();
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= static_cast<unsigned>(h - 'A' + 10);
            else
                fail();
        }
        return value;
    }

    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    Value parseString() {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail();
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail();
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail();
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && consume("\\u")) {
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xD800 && cp < 0xE000) {
                        cp = 0xFFFD;  // an unpaired surrogate cannot be UTF-8
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    fail();
            }
        }
    }

    Value parseNumber() {
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        const std::size_t digits = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (pos_ == digits) fail();
        if (text_[digits] == '0' && pos_ - digits > 1) fail();  // no leading zeros
        bool fractional = false;  // written with a fraction or an exponent
        if (pos_ < text_.size() && text_[pos_] == '.') {
            fractional = true;
            const std::size_t fraction = ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            if (pos_ == fraction) fail();
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            fractional = true;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            const std::size_t exponent = pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            if (pos_ == exponent) fail();
        }
        if (numbers_ == JsonNumbers::kIntegersKept && !fractional) {
            std::int64_t whole = 0;
            const char* first = text_.data() + start;
            const char* last = text_.data() + pos_;
            const auto [end, error] = std::from_chars(first, last, whole);
            if (error == std::errc() && end == last) return whole;
        }
        return readDouble(text_.substr(start, pos_ - start));
    }

    // A JSON number as a double, with no regard to the process's locale (strtod would read
    // "1.5" as 1 where the decimal mark is a comma). Beyond the double's range it is infinite,
    // below it zero, as strtod gives.
    static double readDouble(std::string_view number) {
        const bool negative = number.front() == '-';
        const std::string_view magnitude = negative ? number.substr(1) : number;
        double value = 0;
        const auto [end, error] =
            std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
        if (error == std::errc::result_out_of_range) {
            value = exceedsOne(magnitude) ? HUGE_VAL : 0.0;
        } else if (error != std::errc() || end != magnitude.data() + magnitude.size()) {
            throw JsonError();
        }
        return negative ? -value : value;
    }

    // Whether a well-formed unsigned JSON number is at least 1: its decimal exponent, counted
    // from the first significant digit, is not negative.
    static bool exceedsOne(std::string_view number) {
        const std::size_t mark = number.find_first_of("eE");
        const std::string_view digits = number.substr(0, mark);
        long long exponent = 0;
        if (mark != std::string_view::npos) {
            std::string_view written = number.substr(mark + 1);
            const bool below = !written.empty() && written.front() == '-';
            if (!written.empty() && (written.front() == '-' || written.front() == '+'))
                written.remove_prefix(1);
            // A huge exponent saturates: its sign is all that matters then.
            for (const char c : written) {
                exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
            }
            if (below) exponent = -exponent;
        }
        const std::size_t point = digits.find('.');
        const std::string_view whole = digits.substr(0, point);
        const std::size_t firstWhole = whole.find_first_not_of('0');
        if (firstWhole != std::string_view::npos)
            return exponent + static_cast<long long>(whole.size() - firstWhole - 1) >= 0;
        if (point == std::string_view::npos) return false;  // zero
        const std::string_view fraction = digits.substr(point + 1);
        const std::size_t firstFraction = fraction.find_first_not_of('0');
        if (firstFraction == std::string_view::npos) return false;  // zero
        return exponent - static_cast<long long>(firstFraction + 1) >= 0;
    }

    std::string_view text_;
    JsonNumbers numbers_;
    JsonNames names_;
    std::size_t pos_ = 0;
};

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

namespace {

template <typename T>
void appendNumberList(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        if constexpr (std::is_same_v<T, double>) {
            appendJsonDouble(out, items[i]);
        } else if constexpr (std::is_same_v<T, float>) {
            appendJsonFloat(out, items[i]);
        } else {
            out += std::to_string(items[i]);
        }
    }
    out += ']';
}

template <typename T>
void appendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0) value = 0;  // no "-0"
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

Value parseJson(std::string_view text, JsonNumbers numbers, JsonNames names) {
    return JsonReader(text, numbers, names).document();
}

void appendJsonFloat(std::string& out, float value) {
    appendShortest(out, value);
}

void appendJsonDouble(std::string& out, double value) {
    appendShortest(out, value);
}

void appendJson(std::string& out, const Value& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int32_t> ||
                                 std::is_same_v<T, std::int64_t>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                appendJsonDouble(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendJsonString(out, v);
            } else if constexpr (std::is_same_v<T, ValueList>) {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) out += ',';
                    appendJson(out, v[i]);
                }
                out += ']';
            } else if constexpr (std::is_same_v<T, ValueMap>) {
                out += '{';
                bool first = true;
                for (const auto& [key, item] : v) {
                    if (!first) out += ',';
                    first = false;
                    if (key.template is<std::string>()) {
                        appendJsonString(out, key.template as<std::string>());
                    } else {
                        std::string text;
                        appendJson(text, key);
                        appendJsonString(out, text);
                    }
                    out += ':';
                    appendJson(out, item);
                }
                out += '}';
            } else {
                appendNumberList(out, v);
            }
        },
        static_cast<const ValueVariant&>(value));
}

}  // namespace sound
