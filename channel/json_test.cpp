#include "channel/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "channel/testing/comma_locale.h"

namespace {

using sound::Value;
using sound::ValueList;
using sound::ValueMap;

TEST(Json, ReadsSettingsObjectWithNumbersAsDoubles) {
    const Value doc = sound::parseJson(
        R"( {"gains": [1, -2.5, 3e1], "preamp": 0, "bypass": true, "limiter": false, "x": null,
             "name": "Game Focus \u0645"} )");
    ASSERT_TRUE(doc.is<ValueMap>());
    const ValueMap& map = doc.as<ValueMap>();
    const ValueList& gains = map.at(Value("gains")).as<ValueList>();
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_TRUE(gains[0].is<double>());
    EXPECT_EQ(gains[2].as<double>(), 30.0);
    EXPECT_TRUE(map.at(Value("preamp")).is<double>());
    EXPECT_EQ(map.at(Value("bypass")).as<bool>(), true);
    EXPECT_TRUE(map.at(Value("x")).isNull());
    EXPECT_EQ(map.at(Value("name")).as<std::string>(), "Game Focus \xd9\x85");
}

TEST(Json, KeepsIntegerFormsWhenAsked) {
    const Value doc =
        sound::parseJson(R"([2, 2.0, 1e0, -0, 3000000000, 99999999999999999999, 1e400])",
                         sound::JsonNumbers::kIntegersKept);
    const ValueList& items = doc.as<ValueList>();
    EXPECT_EQ(items[0], Value(std::int64_t{2}));
    EXPECT_EQ(items[1], Value(2.0));
    EXPECT_EQ(items[2], Value(1.0));
    EXPECT_EQ(items[3], Value(std::int64_t{0}));
    EXPECT_EQ(items[4], Value(std::int64_t{3000000000}));
    EXPECT_EQ(items[5], Value(1e20));  // too large for an integer
    EXPECT_TRUE(std::isinf(items[6].as<double>()));
}

TEST(Json, RefusesMalformedText) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "01", "1.", "-", "\"\\x\"", "{} {}",
                             "tru", "[1 2]", "\"a\nb\""}) {
        EXPECT_THROW(sound::parseJson(text), sound::JsonError) << text;
    }
}

TEST(Json, ReadsAndWritesNumbersTheSameUnderACommaLocale) {
    const sound::fixtures::CommaLocale locale;
    ASSERT_TRUE(locale.entered()) << sound::fixtures::kCommaLocaleMissing;
    const Value doc = sound::parseJson(
        R"([1.5, -4.5, 1.25, 0.82, 2.5e-1, 1E2, -0.0, 1e400, -1e400, 1e-400, 0.000001e309])",
        sound::JsonNumbers::kIntegersKept);
    const ValueList& items = doc.as<ValueList>();
    const double expected[] = {1.5,  -4.5,     1.25,      0.82, 0.25, 100.0,
                               -0.0, HUGE_VAL, -HUGE_VAL, 0.0,  1e303};
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        ASSERT_TRUE(items[i].is<double>()) << i;
        EXPECT_EQ(items[i].as<double>(), expected[i]) << i;
    }
    EXPECT_TRUE(std::signbit(items[6].as<double>()));

    std::string out;
    sound::appendJson(out, Value(ValueList{Value(1.5), Value(-4.5), Value(0.82)}));
    EXPECT_EQ(out, "[1.5,-4.5,0.82]");
}

TEST(Json, KeepsTheLastOfARepeatedNameUnlessNamesMustBeUnique) {
    const char* text = R"({"exp": 1, "nested": {"a": 1, "a": 2}, "exp": 2})";
    const Value doc = sound::parseJson(text, sound::JsonNumbers::kIntegersKept);
    const ValueMap& map = doc.as<ValueMap>();
    EXPECT_EQ(map.at(Value("exp")), Value(std::int64_t{2}));
    EXPECT_EQ(map.at(Value("nested")).as<ValueMap>().at(Value("a")), Value(std::int64_t{2}));

    for (const char* repeated : {text, R"({"a": {"b": 1, "b": 1}})", R"([{"k": 1, "k": null}])",
                                 R"({"\u0061": 1, "a": 2})"}) {
        EXPECT_THROW(sound::parseJson(repeated, sound::JsonNumbers::kIntegersKept,
                                      sound::JsonNames::kUnique),
                     sound::JsonError)
            << repeated;
    }
    EXPECT_NO_THROW(sound::parseJson(R"({"a": {"a": 1}, "b": [{"a": 2}, {"a": 3}]})",
                                     sound::JsonNumbers::kDoubles, sound::JsonNames::kUnique));
}

TEST(Json, RefusesDeepNestingWithoutOverflowingTheStack) {
    const std::string deep(100000, '[');
    EXPECT_THROW(sound::parseJson(deep), sound::JsonError);
}

TEST(Json, WritesShortestRoundTripNumbers) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c :
         {Case{0.1, "0.1"}, Case{-0.0, "0"}, Case{-72.0, "-72"},
          Case{std::numeric_limits<double>::quiet_NaN(), "null"}, Case{1e-300, "1e-300"}}) {
        std::string out;
        sound::appendJsonDouble(out, c.value);
        EXPECT_EQ(out, c.text);
    }
    std::string out;
    sound::appendJsonFloat(out, 0.89125097f);
    EXPECT_EQ(std::stof(out), 0.89125097f);
    EXPECT_EQ(out, "0.89125097");
}

TEST(Json, WritesNestedValuesCompactly) {
    ValueMap map;
    map[Value("active")] = true;
    map[Value("error")] = "say \"hi\"\n";
    map[Value("levels")] = std::vector<double>{-3.0, -72.0};
    map[Value("list")] = ValueList{Value(std::int32_t{1}), Value()};
    std::string out;
    sound::appendJson(out, map);
    EXPECT_EQ(out, R"({"active":true,"error":"say \"hi\"\n","levels":[-3,-72],"list":[1,null]})");
}

}  // namespace
