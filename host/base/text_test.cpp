#include "host/base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sound {
namespace {

// UTF-8 literals are char8_t in C++20; the channel carries them as plain char strings.
std::string utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

TEST(TextConversion, EmptyStaysEmpty) {
    EXPECT_EQ(toUtf16(""), u"");
    EXPECT_EQ(toUtf8(u""), "");
}

TEST(TextConversion, RoundTripsAsciiPersianAndAstralText) {
    struct Case {
        std::u8string_view utf8;
        std::u16string_view utf16;
    };
    const Case cases[] = {
        {u8"Virtual Cable", u"Virtual Cable"},
        {u8"هدفون بلوتوث", u"هدفون بلوتوث"},
        {u8"C:\\Users\\کاربر\\موسیقی.wav", u"C:\\Users\\کاربر\\موسیقی.wav"},
        {u8"🎧 x", u"🎧 x"},            // U+1F3A7 needs a surrogate pair
        {u8"a\u200Cb", u"a\u200Cb"},  // zero-width non-joiner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf16(utf8(c.utf8)), c.utf16) << utf8(c.utf8);
        EXPECT_EQ(toUtf8(c.utf16), utf8(c.utf8)) << utf8(c.utf8);
    }
}

TEST(TextConversion, AcceptsEveryEncodingLengthAtItsBoundaries) {
    const char32_t codes[] = {0x0,    0x7F,   0x80,   0x7FF,   0x800,
                              0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF};
    for (char32_t code : codes) {
        const std::u32string one(1, code);
        std::u16string wide;
        if (code < 0x10000) {
            wide.push_back(static_cast<char16_t>(code));
        } else {
            wide.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
        const std::string narrow = toUtf8(wide);
        EXPECT_EQ(toUtf16(narrow), wide) << std::hex << static_cast<unsigned>(code);
    }
    EXPECT_EQ(toUtf8(std::u16string(1, u'\u0800')), "\xE0\xA0\x80");
    EXPECT_EQ(toUtf8(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
}

TEST(TextConversion, InvalidUtf8GivesEmptyString) {
    const std::string_view cases[] = {
        "ok\xC0\xAF",                // overlong '/' in two bytes
        "ok\xC1\xBF",                // overlong U+007F
        "ok\xE0\x80\xAF",            // overlong '/' in three bytes
        "ok\xE0\x9F\xBF",            // overlong U+07FF
        "ok\xF0\x80\x80\xAF",        // overlong '/' in four bytes
        "ok\xF0\x8F\xBF\xBF",        // overlong U+FFFF
        "ok\xED\xA0\x80",            // high surrogate U+D800 encoded directly
        "ok\xED\xBF\xBF",            // low surrogate U+DFFF encoded directly
        "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair encoded as two sequences
        "ok\xF4\x90\x80\x80",        // U+110000
        "ok\xF5\x80\x80\x80",        // lead byte beyond the Unicode range
        "ok\xF8\x88\x80\x80\x80",    // five-byte form
        "ok\xFF",                    // never a UTF-8 byte
        "ok\x80",                    // continuation without a lead
        "ok\xE2\x82",                // three-byte sequence cut short
        "\xF0\x9F\x8E",              // four-byte sequence cut short at the end
        "ok\xE2\x28\xA1 tail",       // lead followed by a non-continuation byte
        "\xC3",                      // lone lead byte
    };
    for (std::string_view text : cases) {
        EXPECT_TRUE(toUtf16(text).empty()) << testing::PrintToString(std::string(text));
    }
}

TEST(TextConversion, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
    struct Case {
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {std::u16string{u'a', char16_t(0xD800)}, "a" + kReplacement},  // high at the end
        {std::u16string{char16_t(0xDC00), u'b'}, kReplacement + "b"},  // lone low
        {std::u16string{char16_t(0xD83C), u'x'}, kReplacement + "x"},  // high, no low
        {std::u16string{char16_t(0xDFA7), char16_t(0xD83C)},           // reversed pair
         kReplacement + kReplacement},
        {std::u16string{char16_t(0xD83C), char16_t(0xD83C), char16_t(0xDFA7)},  // extra high
         kReplacement + "\xF0\x9F\x8E\xA7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf8(c.text), c.expected);
        EXPECT_EQ(toUtf8Strict(c.text), std::nullopt) << c.expected;
    }
    EXPECT_EQ(toUtf8Strict(u"a\U0001F3A7"), "a\xF0\x9F\x8E\xA7");
    EXPECT_EQ(toUtf8Strict(u""), "");
}

}  // namespace
}  // namespace sound
