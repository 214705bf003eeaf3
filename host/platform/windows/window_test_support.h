#pragma once

// For the Windows window tests, which Wine can run only with an X display.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sound::platform {

// Skips the test, or fails it where QV_REQUIRE_DISPLAY=1 says a display must be there. The caller
// returns right after it.
inline void skipUnlessDisplayRequired(const char* why) {
    const char* required = std::getenv("QV_REQUIRE_DISPLAY");
    ASSERT_FALSE(required != nullptr && std::string(required) == "1")
        << "QV_REQUIRE_DISPLAY=1 but " << why;
    GTEST_SKIP() << why;
}

}  // namespace sound::platform
