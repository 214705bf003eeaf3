/*
 * Checks the typed argument lookups against one map that holds a key for every value kind. For
 * each kind, a lookup must return the stored value only under the key of its own kind. It must
 * return the fallback, or an empty byte list or list, for every other kind, for absent keys and
 * for keys that differ only in case.
 */
#include "channel/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sound {
namespace {

// One key per value kind, named after the kind it holds.
ValueMap everyKind() {
    // The number key 1 lets the last test check that the string "1" does not reach a non-string
    // key.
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
        // The number key has no string name to pass to a lookup, so it is left out here.
        if (!key.is<std::string>()) continue;
        const std::string& name = key.as<std::string>();
        SCOPED_TRACE(name);
        EXPECT_EQ(argBool(arguments, name, false), name == "bool");
        // The "int64" key holds 7 as well, yet this still expects -1: argInt takes only a 32-bit
        // integer.
        EXPECT_EQ(argInt(arguments, name, -1), name == "int" ? 7 : -1);
        EXPECT_EQ(argDouble(arguments, name, -1.0), name == "double" ? 7.5 : -1.0);
        EXPECT_EQ(argString(arguments, name, "fallback"), name == "string" ? "text" : "fallback");
        EXPECT_EQ(argBytes(arguments, name), name == "bytes" ? Bytes({1, 2}) : Bytes());
        // Only "list" holds a list of values; "int list", "double list" and "float list" all read
        // as an empty list.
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
    EXPECT_EQ(argString(arguments, "1", "none"), "none");
}

}  // namespace
}  // namespace sound
