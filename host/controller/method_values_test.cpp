/*
 * Pins the rules of settingsFromArguments. An empty map yields the struct defaults, and doubles
 * are stored as their float roundings. Finite values beyond the float range saturate but keep
 * their sign. Anything that is not a finite double leaves its field at the default: integers,
 * strings, null, booleans and nested lists.
 */
#include "host/controller/method_values.h"

#include <gtest/gtest.h>

#include <limits>

namespace sound {
namespace {

TEST(SettingsArguments, EmptyMapGivesTheDefaults) {
    // Checking the struct against SoundSettings{} and then against literals fixes the defaults
    // other tests rely on: -3 dB preamp, width 1, bypass off, limiter on.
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
    // Equality with the float literal holds because 0.1 is rounded once from double to float, the
    // same rounding the literal gets.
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
    // The nine unusable items leave bands 0 to 8 at 0 dB, so only the tenth item, the double 10.0,
    // sets band 9.
    for (std::size_t band = 0; band < 9; ++band)
        EXPECT_EQ(settings.gains[band], 0.0f) << band;
    EXPECT_EQ(settings.gains[9], 10.0f);
    EXPECT_EQ(settings.preamp, -3.0f);
    EXPECT_EQ(settings.width, 1.0f);
    EXPECT_FALSE(settings.bypass);
    EXPECT_TRUE(settings.limiter);
}

TEST(SettingsArguments, ReadsGainsOnlyFromAListOfValues) {
    // A typed double list is a different kind from a list of values.
    const SoundSettings settings = settingsFromArguments(
        ValueMap{{Value("gains"), std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}});
    // The whole record stays at its defaults, so no band was read from the typed list.
    EXPECT_EQ(settings, SoundSettings{});
}

}  // namespace
}  // namespace sound
