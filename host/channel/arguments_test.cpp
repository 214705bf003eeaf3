/*
 * Checks the typed argument lookups and the turning of a method's argument map into SoundSettings.
 * everyKind holds one string key per value kind plus one number key, so each lookup can be shown
 * to accept only its own kind and to fall back on every other. The settings tests pin the
 * defaults, storage of doubles as floats, saturation of huge finite values, and the rule that
 * non-finite or non-double items leave a field at its default.
 */
#include "host/channel/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sound {
namespace {

// One key per value kind, named after the kind it holds.
ValueMap everyKind() {
    // int64, the typed lists and the map are present so that lookups of near kinds (argInt,
    // argDouble, argList) can be shown to refuse them.
    return ValueMap{
        {Value("null"), Value()},
        {Value("bool"), true},
        {Value("int"), std::int32_t{7}},
        {Value("int64"), std::int64_t{7}},
        {Value("double"), 7.5},
        {Value("string"), "text"},
        {Value("bytes"), Bytes{1, 2}},
        {Value("int list"), std::vector<std::int32_t>{1}},
        {Value("double list"), std::vector<double>{1.0}},
        {Value("float list"), std::vector<float>{1.0f}},
        {Value("list"), ValueList{1, "a"}},
        {Value("map"), ValueMap{{Value("bool"), true}}},
        {Value(1), "a number key is never a string key"},
    };
}

TEST(TypedLookups, AcceptOnlyTheirOwnKind) {
    const ValueMap arguments = everyKind();
    for (const auto& [key, value] : arguments) {
        // The number key is skipped here; it is probed by name in the next test.
        if (!key.is<std::string>()) continue;
        const std::string& name = key.as<std::string>();
        SCOPED_TRACE(name);
        // Each lookup returns a real value only for its own key; "int64" holds 7 yet argInt still
        // falls back to -1.
        EXPECT_EQ(argBool(arguments, name, false), name == "bool");
        EXPECT_EQ(argInt(arguments, name, -1), name == "int" ? 7 : -1);
        EXPECT_EQ(argDouble(arguments, name, -1.0), name == "double" ? 7.5 : -1.0);
        EXPECT_EQ(argString(arguments, name, "fallback"), name == "string" ? "text" : "fallback");
        EXPECT_EQ(argBytes(arguments, name), name == "bytes" ? Bytes({1, 2}) : Bytes());
        EXPECT_EQ(argList(arguments, name), name == "list" ? ValueList({1, "a"}) : ValueList());
    }
}

TEST(TypedLookups, ReadAbsentKeysAsTheirFallback) {
    const ValueMap arguments = everyKind();
    EXPECT_TRUE(argBool(arguments, "absent", true));
    EXPECT_EQ(argInt(arguments, "absent", 42), 42);
    EXPECT_EQ(argDouble(arguments, "absent", -3.0), -3.0);
    EXPECT_EQ(argString(arguments, "absent", ""), "");
    EXPECT_TRUE(argBytes(arguments, "absent").empty());
    EXPECT_TRUE(argList(arguments, "absent").empty());
    // Keys match exactly: case and a nested map's keys do not count.
    EXPECT_FALSE(argBool(arguments, "Bool", false));
    // The string "1" does not match the number key 1.
    EXPECT_EQ(argString(arguments, "1", "none"), "none");
}

TEST(SettingsArguments, EmptyMapGivesTheDefaults) {
    // The whole record is compared, then each default on its own, so a changed default names
    // itself.
    EXPECT_EQ(settingsFromArguments({}), SoundSettings{});
    const SoundSettings defaults = settingsFromArguments({});
    EXPECT_EQ(defaults.preamp, -3.0f);
    EXPECT_EQ(defaults.width, 1.0f);
    EXPECT_FALSE(defaults.bypass);
    EXPECT_TRUE(defaults.limiter);
    for (float gain : defaults.gains)
        EXPECT_EQ(gain, 0.0f);
}

TEST(SettingsArguments, StoresDoublesAsFloats) {
    const SoundSettings settings = settingsFromArguments(ValueMap{
        {Value("gains"), ValueList{0.1, -11.9}},
        {Value("preamp"), 1.0 / 3.0},
        {Value("width"), 1.7},
        {Value("bypass"), true},
        {Value("limiter"), false},
    });
    // The expected values are float literals, so these pass only if the doubles were narrowed to
    // float.
    EXPECT_EQ(settings.gains[0], 0.1f);
    EXPECT_EQ(settings.gains[1], -11.9f);
    EXPECT_EQ(settings.preamp, static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(settings.width, 1.7f);
    EXPECT_TRUE(settings.bypass);
    EXPECT_FALSE(settings.limiter);
}

TEST(SettingsArguments, SaturatesFiniteValuesBeyondTheFloatRange) {
    // The chain clamps to its working ranges; what it receives must keep the sign.
    const double huge = 1e300;
    const SoundSettings settings = settingsFromArguments(ValueMap{
        {Value("gains"), ValueList{huge, -huge}},
        {Value("preamp"), -huge},
        {Value("width"), huge},
    });
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    // 1e300 saturates to the largest float with its sign kept, not to infinity.
    EXPECT_EQ(settings.gains[0], kFloatMax);
    EXPECT_EQ(settings.gains[1], -kFloatMax);
    EXPECT_EQ(settings.preamp, -kFloatMax);
    EXPECT_EQ(settings.width, kFloatMax);
}

TEST(SettingsArguments, IgnoresValuesThatAreNotFiniteDoubles) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SoundSettings settings = settingsFromArguments(ValueMap{
        {Value("gains"), ValueList{nan, inf, -inf, std::int32_t{5}, "6", Value(), true,
                                   std::int64_t{8}, ValueList{9.0}, 10.0}},
        {Value("preamp"), nan},
        {Value("width"), -inf},
        {Value("bypass"), std::int32_t{1}},
        {Value("limiter"), "false"},
    });
    for (std::size_t band = 0; band < 9; ++band)
        EXPECT_EQ(settings.gains[band], 0.0f) << band;
    EXPECT_EQ(settings.gains[9], 10.0f);
    EXPECT_EQ(settings.preamp, -3.0f);
    EXPECT_EQ(settings.width, 1.0f);
    // An int32 1 for bypass and the string "false" for limiter are not bools, so the defaults off
    // and on remain.
    EXPECT_FALSE(settings.bypass);
    EXPECT_TRUE(settings.limiter);
}

TEST(SettingsArguments, ReadsGainsOnlyFromAListOfValues) {
    // A typed double list is a different kind from a list of values.
    const SoundSettings settings = settingsFromArguments(
        ValueMap{{Value("gains"), std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}});
    // A typed double list is not a ValueList, so argList returns empty and every gain stays 0.
    EXPECT_EQ(settings, SoundSettings{});
}

}  // namespace
}  // namespace sound
