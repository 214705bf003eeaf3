#include "channel/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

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
