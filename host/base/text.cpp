/*
 * Converts text between UTF-8 and UTF-16. toUtf16 decodes each UTF-8 sequence to a code point,
 * checks it, and re-encodes it through appendUtf16. It returns an empty string at the first fault
 * rather than a partial result. toUtf8 joins surrogate pairs into code points and writes them
 * through appendUtf8, turning lone surrogates into U+FFFD. toUtf8Strict runs the same pairing scan
 * first and hands the text to toUtf8 only when no surrogate is unpaired.
 */
#include "host/base/text.h"

#include <cstdint>

namespace sound {

namespace {

constexpr char32_t kReplacement = 0xFFFD;     // U+FFFD REPLACEMENT CHARACTER
constexpr char32_t kMaxCodePoint = 0x10FFFF;  // last Unicode scalar value
constexpr char16_t kHighFirst = 0xD800;       // first high (leading) surrogate
constexpr char16_t kLowFirst = 0xDC00;        // first low (trailing) surrogate
constexpr char16_t kLowLast = 0xDFFF;         // last low surrogate

bool isContinuation(std::uint8_t byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

bool isHighSurrogate(char16_t unit) noexcept {
    return unit >= kHighFirst && unit < kLowFirst;
}

bool isLowSurrogate(char16_t unit) noexcept {
    return unit >= kLowFirst && unit <= kLowLast;
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    // Worked example: U+1F3A7 minus 0x10000 is 0xF3A7. Its top ten bits, 0x3C, give 0xD83C, and
    // its low ten bits, 0x3A7, give 0xDFA7.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(kHighFirst + (code >> 10)));
    out.push_back(static_cast<char16_t>(kLowFirst + (code & 0x3FF)));
}

// Expects a scalar value of at most 0x10FFFF; the branch is chosen by the code point's range, so
// U+0800 takes three bytes, E0 A0 80.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    // A UTF-8 sequence of n bytes never yields more than n UTF-16 units, so this reservation is
    // enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t smallest =
            0;  // the least code point this length may carry (refuses overlong forms)
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            smallest = 0x10000;
        } else {
            return {};  // a stray continuation byte or a lead byte no sequence starts with
        }
        // Fewer bytes left than the lead byte announces means the sequence was cut short.
        if (text.size() - i < length) return {};
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<std::uint8_t>(text[i + k]);
            if (!isContinuation(byte)) return {};
            code = (code << 6) | (byte & 0x3F);
        }
        // A value below the least for its length is overlong: C0 AF decodes to 0x2F, which is
        // below 0x80. F4 90 80 80 decodes to 0x110000, which is past the range.
        if (code < smallest || code > kMaxCodePoint) return {};
        if (code >= kHighFirst && code <= kLowLast) return {};  // surrogates are not characters
        appendUtf16(out, code);
        i += length;
    }
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // This is only a lower bound: each unit yields one to three bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Worked example: 0xD83C and 0xDFA7 give 0x10000 + (0x3C << 10 | 0x3A7) = 0x1F3A7.
            const char32_t code = 0x10000 + ((static_cast<char32_t>(unit - kHighFirst) << 10) |
                                             static_cast<char32_t>(text[i + 1] - kLowFirst));
            appendUtf8(out, code);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> toUtf8Strict(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // This is the same pairing test toUtf8 uses, so the two functions agree on what counts as
        // unpaired.
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            return std::nullopt;
        }
    }
    return toUtf8(text);
}

}  // namespace sound
