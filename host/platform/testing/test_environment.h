#pragma once

// What a test needs from the machine beyond the program: the private sound server
// (scripts/start-sound-server) and an X display (scripts/start-display). scripts/test starts both
// and sets QV_REQUIRE_SOUND_SERVER=1 and QV_REQUIRE_DISPLAY=1, so there a test that finds one
// missing fails; a plain ctest run without them skips such tests instead. Linux and Windows
// (under Wine, which passes the variables through) alike.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace sound::fixtures {

enum class Requirement { SoundServer, Display };

// Whether this run says the requirement must be met (its variable is "1").
inline bool isRequired(Requirement requirement) {
    const char* value = std::getenv(
        requirement == Requirement::SoundServer ? "QV_REQUIRE_SOUND_SERVER" : "QV_REQUIRE_DISPLAY");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace sound::fixtures

// Ends the current test because `requirement` (SoundServer or Display) is missing: a failure when
// the run requires it, a skip otherwise. `why` is streamed into the message. Use it where
// GTEST_SKIP may be used: a test body, SetUp, or a helper that returns void.
#define QV_SKIP_UNLESS_REQUIRED(requirement, why)                                         \
    do {                                                                                  \
        if (::sound::fixtures::isRequired(::sound::fixtures::Requirement::requirement)) { \
            FAIL() << why;                                                                \
        }                                                                                 \
        GTEST_SKIP() << why;                                                              \
    } while (false)
