/*
 * Checks the codec both against literal bytes and through round trips. Expected buffers are
 * spelled out as tag, size, padding and little-endian bytes with the bytes, text and concat
 * helpers. Values are built with nestedLists and sampleMap. The decoders are fed truncated,
 * oversized, duplicate-key, NaN-key and over-nested input and must throw CodecError, usually with
 * a given part of the error text. Call and envelope framing is checked in both directions.
 */
#include "channel/codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace sound {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Each int is cast to a byte, so values such as 0xFF and character literals can sit side by side
// in one list.
Bytes bytes(std::initializer_list<int> values) {
    Bytes result;
    for (int value : values)
        result.push_back(static_cast<std::uint8_t>(value));
    return result;
}

// Raw characters only, with no string tag or size; callers add those themselves.
Bytes text(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes result;
    for (const Bytes& part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

// A value nested inside `levels` lists.
Value nestedLists(std::size_t levels) {
    // nestedLists(0) is the plain integer 1, and nestedLists(n) wraps it in n lists.
    Value value = 1;
    for (std::size_t i = 0; i < levels; ++i)
        value = ValueList{std::move(value)};
    return value;
}

// Mixes string, bool, int32 and int64 keys with empty maps, lists, byte lists and float lists, so
// both key ordering and zero sizes are exercised.
Value sampleMap() {
    ValueMap inner{{Value("empty"), ValueMap{}}, {Value(7), ValueList{}}};
    return ValueMap{
        {Value("gains"), ValueList{0.5, -1.25, Value(), true}},
        {Value("nested"), ValueList{inner, ValueList{ValueList{}}, Bytes{}}},
        {Value(false), Value("bool key")},
        {Value(std::int64_t{-3}), std::vector<float>{}},
    };
}

TEST(MethodCodec, RoundTripsEveryValueKind) {
    // Covers the edges of each kind: integer minimums and maximums, -0.0, infinity, the smallest
    // denormal, and a string with a nul byte inside.
    const std::vector<Value> values = {
        Value(),
        true,
        false,
        std::int32_t{0},
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(),
        std::int64_t{0},
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        0.0,
        -0.0,
        3.5,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        "",
        "games.quorvane/sound",
        "\xD8\xB5\xD8\xAF\xD8\xA7 \xE2\x80\x8C",  // UTF-8 bytes pass through untouched
        std::string("nul\0inside", 10),
        Bytes{},
        Bytes{0, 1, 254, 255},
        std::vector<std::int32_t>{},
        std::vector<std::int32_t>{-1, 0, 0x12345678},
        std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min(), 42},
        std::vector<double>{-1.5, 1e300},
        std::vector<float>{0.25f, -3.0f, std::numeric_limits<float>::max()},
        ValueList{},
        ValueMap{},
        sampleMap(),
    };
    for (const Value& value : values) {
        SCOPED_TRACE(testing::Message() << "kind " << value.index());
        const Bytes encoded = encodeValue(value);
        EXPECT_EQ(decodeValue(encoded), value);
        // Standalone and after a one-byte prefix, so alignment padding is exercised both ways.
        const Value inList = ValueList{Value(), value};
        EXPECT_EQ(decodeValue(encodeValue(inList)), inList);
    }
}

TEST(MethodCodec, KeepsNaNBitsThroughARoundTrip) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaNs sit in a list rather than in a map key, so the writer accepts them. NaN never
    // equals itself, so the test checks isnan instead of comparing values.
    const Value decoded = decodeValue(encodeValue(ValueList{nan, std::vector<float>{NAN}}));
    EXPECT_TRUE(std::isnan(decoded.as<ValueList>()[0].as<double>()));
    EXPECT_TRUE(std::isnan(decoded.as<ValueList>()[1].as<std::vector<float>>()[0]));
}

TEST(MethodCodec, EncodesScalarsLittleEndianWithTheirTags) {
    // In these cases -2 appears as the two's complement bytes FE FF FF FF. The map case is tag 13,
    // count 1, the int32 key 3, 1, 0, 0, 0, then a null value.
    const std::vector<std::pair<Value, Bytes>> cases = {
        {Value(), bytes({0})},
        {true, bytes({1})},
        {false, bytes({2})},
        {std::int32_t{0x01020304}, bytes({3, 4, 3, 2, 1})},
        {std::int32_t{-2}, bytes({3, 0xFE, 0xFF, 0xFF, 0xFF})},
        {std::int64_t{0x0102030405060708}, bytes({4, 8, 7, 6, 5, 4, 3, 2, 1})},
        // A double pads from offset 1 up to 8.
        {1.0, bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"ab", bytes({7, 2, 'a', 'b'})},
        {Bytes{9, 8}, bytes({8, 2, 9, 8})},
        // The size byte ends at offset 2; int32 items start at 4.
        {std::vector<std::int32_t>{1}, bytes({9, 1, 0, 0, 1, 0, 0, 0})},
        {std::vector<float>{1.0f}, bytes({14, 1, 0, 0, 0, 0, 0x80, 0x3F})},
        {std::vector<std::int64_t>{}, bytes({10, 0, 0, 0, 0, 0, 0, 0})},
        {std::vector<double>{}, bytes({11, 0, 0, 0, 0, 0, 0, 0})},
        {ValueList{Value(), true}, bytes({12, 2, 0, 1})},
        {ValueMap{{Value(1), Value()}}, bytes({13, 1, 3, 1, 0, 0, 0, 0})},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << value.index());
        EXPECT_THAT(encodeValue(value), ElementsAreArray(expected));
    }
}

TEST(MethodCodec, EncodesASettingsCallByteForByte) {
    const Value arguments = ValueMap{{Value("preamp"), 3.0}};
    const Bytes expected = concat({
        bytes({7, 8}), text("settings"),     // offsets 0..9: the method name
        bytes({13, 1}),                      // offsets 10..11: a map of one entry
        bytes({7, 6}), text("preamp"),       // offsets 12..19: its key
        bytes({6, 0, 0, 0}),                 // offset 20: the double's tag, padded to 24
        bytes({0, 0, 0, 0, 0, 0, 8, 0x40}),  // offsets 24..31: 3.0
    });
    const Bytes encoded = encodeMethodCall("settings", arguments);
    EXPECT_THAT(encoded, ElementsAreArray(expected));

    // Decodes the same bytes back, so the layout above is also proven readable.
    const MethodCall call = decodeMethodCall(encoded);
    EXPECT_EQ(call.method, "settings");
    EXPECT_EQ(call.arguments, arguments);
}

TEST(MethodCodec, AlignsTypedListsRelativeToTheWholeMessage) {
    // A string prefix of every length moves the list's tag through every offset modulo 8.
    for (std::size_t prefix = 0; prefix < 8; ++prefix) {
        SCOPED_TRACE(testing::Message() << "prefix " << prefix);
        const std::string name(prefix, 'm');
        struct Case {
            Value value;
            std::size_t alignment;
            std::size_t payloadSize;  // bytes of the numbers themselves
        };
        const std::vector<Case> cases = {
            {std::vector<std::int32_t>{7, -7}, 4, 8},
            {std::vector<float>{1.5f}, 4, 4},
            {std::vector<std::int64_t>{7}, 8, 8},
            {std::vector<double>{2.5, -0.5}, 8, 16},
            {-0.75, 8, 8},
        };
        for (const auto& [value, alignment, payloadSize] : cases) {
            const Bytes encoded = encodeMethodCall(name, value);
            // With prefix 3, the tag is at 5 and a typed list's first item would be at 7. int32
            // items are then padded to 8, so one pad byte comes before them.
            const std::size_t tagAt = 2 + prefix;  // string tag, one size byte, the name
            // A double scalar has no size byte, so its padding starts right after its tag.
            const std::size_t firstItemAt = value.is<double>() ? tagAt + 1 : tagAt + 2;
            const std::size_t payloadAt = (firstItemAt + alignment - 1) / alignment * alignment;
            ASSERT_EQ(encoded.size(), payloadAt + payloadSize);
            for (std::size_t i = firstItemAt; i < payloadAt; ++i)
                EXPECT_EQ(encoded[i], 0);
            EXPECT_EQ(decodeMethodCall(encoded).arguments, value);
        }
    }
}

TEST(MethodCodec, WidensSizesAtTheirBoundaries) {
    struct Case {
        std::size_t length;
        Bytes header;  // tag and size bytes
    };
    // 253 is the largest one-byte size; at 254 the size moves to the 16-bit form, because 254 is
    // the marker.
    const std::vector<Case> cases = {
        {253, bytes({7, 253})},
        {254, bytes({7, 254, 254, 0})},
        {65535, bytes({7, 254, 0xFF, 0xFF})},
        {65536, bytes({7, 255, 0, 0, 1, 0})},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "length " << testCase.length);
        const Value value = std::string(testCase.length, 'x');
        const Bytes encoded = encodeValue(value);
        ASSERT_EQ(encoded.size(), testCase.header.size() + testCase.length);
        EXPECT_TRUE(std::equal(testCase.header.begin(), testCase.header.end(), encoded.begin()));
        EXPECT_EQ(decodeValue(encoded), value);

        // The same widths count list items and map entries.
        const Value list = ValueList(testCase.length, Value());
        const Bytes encodedList = encodeValue(list);
        // Only the first size byte is compared, since the null items that follow differ in count,
        // not in kind.
        EXPECT_EQ(encodedList[1], testCase.header[1]);
        EXPECT_EQ(decodeValue(encodedList), list);
    }
    ValueMap wide;
    for (std::int32_t key = 0; key < 300; ++key)
        wide.emplace(key, Value());
    const Bytes encodedMap = encodeValue(wide);
    // 300 is 0x012C, written low byte first after the 254 marker.
    EXPECT_THAT(std::vector<std::uint8_t>(encodedMap.begin(), encodedMap.begin() + 4),
                ElementsAreArray(bytes({13, 254, 0x2C, 0x01})));  // 300 entries
    EXPECT_EQ(decodeValue(encodedMap), Value(wide));
}

TEST(MethodCodec, AcceptsWideSizesForSmallCounts) {
    // A size written wider than it needs to be still reads as the same size.
    EXPECT_EQ(decodeValue(bytes({7, 254, 1, 0, 'a'})), Value("a"));
    EXPECT_EQ(decodeValue(bytes({7, 255, 1, 0, 0, 0, 'a'})), Value("a"));
}

TEST(MethodCodec, EncodesRepliesAndTheirEnvelopes) {
    // A success marker 0 followed by the null tag 0.
    EXPECT_THAT(encodeSuccessEnvelope(Value()), ElementsAreArray(bytes({0, 0})));
    EXPECT_THAT(encodeErrorEnvelope("sound", "Boom", Value()),
                ElementsAreArray(concat(
                    {bytes({1, 7, 5}), text("sound"), bytes({7, 4}), text("Boom"), bytes({0})})));
    // The missing message becomes a null tag 0, and details 1 is the int32 tag 3 with its four
    // bytes.
    EXPECT_THAT(encodeErrorEnvelope("x", std::nullopt, 1),
                ElementsAreArray(bytes({1, 7, 1, 'x', 0, 3, 1, 0, 0, 0})));
    EXPECT_TRUE(encodeNotImplementedEnvelope().empty());

    const MethodReply success = decodeEnvelope(encodeSuccessEnvelope(sampleMap()));
    EXPECT_EQ(success.kind, MethodReply::Kind::kSuccess);
    EXPECT_EQ(success.value, sampleMap());

    const MethodReply error = decodeEnvelope(encodeErrorEnvelope("sound", "Boom", ValueList{1}));
    EXPECT_EQ(error.kind, MethodReply::Kind::kError);
    EXPECT_EQ(error.errorCode, "sound");
    EXPECT_EQ(error.errorMessage, "Boom");
    EXPECT_EQ(error.errorDetails, Value(ValueList{1}));

    const MethodReply noMessage = decodeEnvelope(encodeErrorEnvelope("x", std::nullopt, Value()));
    EXPECT_EQ(noMessage.errorMessage, std::nullopt);

    // An empty span reads as a method nobody implements, not as a truncated envelope.
    EXPECT_EQ(decodeEnvelope({}).kind, MethodReply::Kind::kNotImplemented);
}

TEST(MethodCodec, ReadsACallWithoutArgumentsAsNull) {
    // The name alone, with no argument bytes after it.
    const MethodCall call = decodeMethodCall(concat({bytes({7, 4}), text("stop")}));
    EXPECT_EQ(call.method, "stop");
    EXPECT_TRUE(call.arguments.isNull());
}

TEST(MethodCodec, RejectsEveryTruncationOfAValidMessage) {
    const Value value = ValueList{sampleMap(), std::vector<double>{1.0, 2.0}, 0.5,
                                  std::string(300, 's'), std::vector<std::int32_t>{1, 2}};
    const Bytes call = encodeMethodCall("settings", value);
    // Every proper prefix that ends inside the argument value is truncated.
    for (std::size_t length = 11; length < call.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        EXPECT_THROW(decodeMethodCall(std::span(call).first(length)), CodecError);
    }
    const Bytes encoded = encodeValue(value);
    // Length 0 is included, because an empty input is not a value.
    for (std::size_t length = 0; length < encoded.size(); ++length) {
        EXPECT_THROW(decodeValue(std::span(encoded).first(length)), CodecError);
    }
    const Bytes envelope = encodeErrorEnvelope("sound", "Boom", value);
    // Starts at 1, because an empty envelope is the valid not-implemented reply.
    for (std::size_t length = 1; length < envelope.size(); ++length) {
        EXPECT_THROW(decodeEnvelope(std::span(envelope).first(length)), CodecError);
    }
}

TEST(MethodCodec, RejectsMalformedValues) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;  // part of the error text
    };
    // The huge cases declare sizes far beyond the bytes that follow and must fail before
    // allocating. In the duplicate key case, the map holds two entries keyed by true, both with
    // null values.
    const std::vector<Case> cases = {
        {"empty input", {}, "ends"},
        {"obsolete large integer", bytes({5, 1, '1'}), "large integer"},
        {"unknown tag", bytes({15}), "Unknown value kind 15"},
        {"tag 255", bytes({255}), "Unknown value kind 255"},
        {"trailing byte", bytes({0, 0}), "after the end"},
        {"string longer than the message", bytes({7, 5, 'a'}), "ends"},
        {"16-bit size cut short", bytes({7, 254, 1}), "ends"},
        {"32-bit size cut short", bytes({8, 255, 1, 0, 0}), "ends"},
        {"huge byte list", bytes({8, 255, 0xFF, 0xFF, 0xFF, 0xFF}), "ends"},
        {"huge list", bytes({12, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0}), "List size"},
        {"list longer than its items", bytes({12, 2, 7, 5, 'a'}), "ends"},
        {"huge map", bytes({13, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}), "Map size"},
        {"map missing a value", bytes({13, 1, 0, 7}), "ends"},
        {"huge int32 list", bytes({9, 255, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 1, 2, 3, 4}), "List size"},
        {"huge double list", bytes({11, 254, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}),
         "List size"},
        {"float list missing its padding", bytes({14, 0, 0}), "ends"},
        {"double cut short", bytes({6, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}), "ends"},
        {"duplicate key", bytes({13, 2, 1, 0, 1, 0}), "duplicate key"},
        {"NaN key",
         concat({bytes({13, 1, 6, 0, 0, 0, 0, 0}),            // a double key padded to offset 8
                 bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x7F, 0})}),  // a quiet NaN, then a null value
         "NaN"},
        {"NaN inside a list key", bytes({13, 1, 12, 1, 14, 1, 0, 0, 0, 0, 0xC0, 0x7F, 0}), "NaN"},
    };
    // What the reader refuses, the writer refuses too.
    EXPECT_THROW(encodeValue(ValueMap{{Value(ValueList{std::nan("")}), 1}}), CodecError);
    // Each case must throw, and its message must contain the expected part.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            decodeValue(testCase.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const CodecError& error) {
            EXPECT_THAT(error.what(), HasSubstr(testCase.message));
        }
    }
}

TEST(MethodCodec, LimitsNestingToSixtyFourLevels) {
    // 64 nested lists are the most allowed; the 65th level is refused on encode.
    const Value deepest = nestedLists(kMaxNestingDepth);
    EXPECT_EQ(decodeValue(encodeValue(deepest)), deepest);
    EXPECT_THROW(encodeValue(nestedLists(kMaxNestingDepth + 1)), CodecError);

    // Hand-built, since the encoder refuses it: 65 maps, each holding the next as its key.
    Bytes deep;
    // 65 headers of tag 13 and count 1, then a null for the innermost key, then 65 null values.
    // The map at depth 64 throws as soon as its header is read.
    for (std::size_t i = 0; i <= kMaxNestingDepth; ++i)
        deep.insert(deep.end(), {13, 1});
    deep.push_back(0);
    for (std::size_t i = 0; i <= kMaxNestingDepth; ++i)
        deep.push_back(0);
    try {
        decodeValue(deep);
        ADD_FAILURE() << "decoded";
    } catch (const CodecError& error) {
        EXPECT_THAT(error.what(), HasSubstr("nested too deeply"));
    }
    // Far deeper than the stack could take if every level recursed.
    const Bytes abyss(1'000'000, 12);
    EXPECT_THROW(decodeValue(abyss), CodecError);
}

TEST(MethodCodec, RejectsMalformedCallsAndEnvelopes) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool isCall;
    };
    const Bytes name = concat({bytes({7, 4}), text("stop")});
    // In "method name is null", the name is a null value, not a string. In "error code is not a
    // string", the code is a null tag, so both throw on their kind, not on length.
    const std::vector<Case> cases = {
        {"empty call", {}, true},
        {"method name is not a string", bytes({3, 1, 0, 0, 0, 0}), true},
        {"method name is null", bytes({0, 0}), true},
        {"bytes after the arguments", concat({name, bytes({0, 0})}), true},
        {"unknown envelope", bytes({2, 0}), false},
        {"success without a value", bytes({0}), false},
        {"success with trailing bytes", bytes({0, 0, 0}), false},
        {"error code is not a string", bytes({1, 0, 0, 0}), false},
        {"error message is a number", bytes({1, 7, 1, 'x', 3, 1, 0, 0, 0, 0}), false},
        {"error without details", bytes({1, 7, 1, 'x', 0}), false},
        {"error with trailing bytes", bytes({1, 7, 1, 'x', 0, 0, 0}), false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.isCall) {
            EXPECT_THROW(decodeMethodCall(testCase.bytes), CodecError);
        } else {
            EXPECT_THROW(decodeEnvelope(testCase.bytes), CodecError);
        }
    }
}

}  // namespace
}  // namespace sound
