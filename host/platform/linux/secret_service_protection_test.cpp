#include "host/platform/linux/secret_service_protection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace sound::platform {
namespace {

bool environmentIs(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set != nullptr && std::string(set) == value;
}

std::vector<std::uint8_t> sessionOf(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    return bytes;
}

// Keys of this test's own schemas in the session's Secret Service (scripts/test starts a private
// one), removed again afterwards.
class SecretServiceProtectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::uint8_t> blob;
        const HResult hr = mine.protect(sessionOf(1, 0), blob, {});
        if (failed(hr)) {
            ASSERT_FALSE(environmentIs("QV_REQUIRE_SECRET_SERVICE", "1"))
                << "QV_REQUIRE_SECRET_SERVICE=1 but the Secret Service did not answer: "
                << resultMessage("protect", hr);
            GTEST_SKIP() << "no Secret Service in this session (see scripts/start-secret-service)";
        }
    }
    void TearDown() override {
        mine.forgetKey();
        other.forgetKey();
    }

    static std::string schemaName(const char* suffix) {
        return std::string(kSessionKeySchema) + ".Test" + suffix + std::to_string(::getpid());
    }

    SecretServiceProtection mine{schemaName("Mine")};
    SecretServiceProtection other{schemaName("Other")};
};

TEST_F(SecretServiceProtectionTest, RoundTripsUpToTheLargestSessionUnderOneStoredKey) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{8192}}) {
        const std::vector<std::uint8_t> session = sessionOf(size, 7);
        std::vector<std::uint8_t> first;
        std::vector<std::uint8_t> second;
        ASSERT_EQ(mine.protect(session, first, {}), kOk);
        ASSERT_EQ(mine.protect(session, second, {}), kOk);
        EXPECT_EQ(first.size(), size + kSealedOverhead);
        EXPECT_EQ(first[0], kSealedVersion);
        EXPECT_NE(first, second) << "every blob has its own nonce";

        // Another object (a later run of the program) finds the same key.
        SecretServiceProtection later{schemaName("Mine")};
        std::vector<std::uint8_t> opened;
        ASSERT_EQ(later.unprotect(first, opened, {}), kOk) << size;
        EXPECT_EQ(opened, session);
        ASSERT_EQ(later.unprotect(second, opened, {}), kOk) << size;
        EXPECT_EQ(opened, session);
    }
}

TEST_F(SecretServiceProtectionTest, RefusesBlobsOfAnotherKeyAndDamagedOrForeignBytes) {
    const std::vector<std::uint8_t> session = sessionOf(200, 1);
    std::vector<std::uint8_t> blob;
    ASSERT_EQ(mine.protect(session, blob, {}), kOk);
    std::vector<std::uint8_t> otherBlob;
    ASSERT_EQ(other.protect(session, otherBlob, {}), kOk);

    std::vector<std::uint8_t> flipped = blob;
    ASSERT_EQ(flipped.size(), session.size() + kSealedOverhead);
    flipped.at(flipped.size() - 1) ^= 0x01;  // at(): GCC 12 at -O3 takes back() for an overflow
    std::vector<std::uint8_t> newerLayout = blob;
    newerLayout[0] = kSealedVersion + 1;
    const struct {
        const char* name;
        std::vector<std::uint8_t> blob;
    } cases[] = {
        {"another key's blob", otherBlob},
        {"a flipped bit", flipped},
        {"another layout", newerLayout},
        {"cut short", std::vector<std::uint8_t>(blob.begin(), blob.begin() + kSealedOverhead - 1)},
        {"random bytes", sessionOf(300, 99)},
    };
    for (const auto& [name, bytes] : cases) {
        std::vector<std::uint8_t> opened{1, 2, 3};
        EXPECT_TRUE(failed(mine.unprotect(bytes, opened, {}))) << name;
        EXPECT_TRUE(opened.empty()) << name;
    }

    // Once the key is gone its blobs stay closed, even after a new key is made.
    ASSERT_EQ(mine.forgetKey(), kOk);
    std::vector<std::uint8_t> opened;
    EXPECT_EQ(mine.unprotect(blob, opened, {}), kNotFound);
    std::vector<std::uint8_t> newBlob;
    ASSERT_EQ(mine.protect(session, newBlob, {}), kOk);
    EXPECT_EQ(mine.unprotect(blob, opened, {}), kBadSealedData);
    EXPECT_EQ(mine.unprotect(newBlob, opened, {}), kOk);
}

// Registered a second time with DBUS_SESSION_BUS_ADDRESS pointing nowhere and
// QV_EXPECT_NO_SECRET_SERVICE=1 (the connection is made once per process).
TEST(SecretServiceProtectionMissing, BothCallsFailWithoutASecretService) {
    if (!environmentIs("QV_EXPECT_NO_SECRET_SERVICE", "1")) {
        GTEST_SKIP() << "runs as session_protection_without_keyring_test";
    }
    SecretServiceProtection protection{std::string(kSessionKeySchema) + ".TestMissing"};
    std::vector<std::uint8_t> blob{1};
    EXPECT_EQ(protection.protect(sessionOf(16, 0), blob, {}), kNoKeyStore);
    EXPECT_TRUE(blob.empty());
    std::vector<std::uint8_t> opened;
    std::vector<std::uint8_t> sealed(64, 0);
    sealed[0] = kSealedVersion;
    EXPECT_EQ(protection.unprotect(sealed, opened, {}), kNoKeyStore);
}

// Registered again under tests/support/silent_secret_service.py, on a private session bus whose
// Secret Service never answers (QV_EXPECT_SILENT_SECRET_SERVICE=1).
TEST(SecretServiceProtectionSilent, AStopEndsACallTheSecretServiceNeverAnswers) {
    if (!environmentIs("QV_EXPECT_SILENT_SECRET_SERVICE", "1")) {
        GTEST_SKIP() << "runs as session_protection_silent_keyring_test";
    }
    using Clock = std::chrono::steady_clock;
    SecretServiceProtection protection{std::string(kSessionKeySchema) + ".TestSilent"};
    std::vector<std::uint8_t> sealed(64, 0);
    sealed[0] = kSealedVersion;
    // A stop while the call waits on D-Bus, and one requested before the call begins.
    for (const auto delay : {std::chrono::milliseconds(300), std::chrono::milliseconds(0)}) {
        for (const bool protecting : {true, false}) {
            SCOPED_TRACE(std::string(protecting ? "protect" : "unprotect") + " after " +
                         std::to_string(delay.count()) + " ms");
            std::stop_source stop;
            Clock::time_point stoppedAt;
            std::thread stopper([&] {
                std::this_thread::sleep_for(delay);
                stoppedAt = Clock::now();
                stop.request_stop();
            });
            if (delay.count() == 0) stopper.join();
            std::vector<std::uint8_t> output{1};
            const HResult hr = protecting
                                   ? protection.protect(sessionOf(16, 0), output, stop.get_token())
                                   : protection.unprotect(sealed, output, stop.get_token());
            const Clock::time_point returnedAt = Clock::now();
            if (stopper.joinable()) stopper.join();
            // Cancelled, not timed out by D-Bus (25 s), and nothing comes back.
            EXPECT_EQ(hr, kCancelled) << resultMessage("call", hr);
            EXPECT_TRUE(output.empty());
            std::printf(
                "returned %lld ms after the stop\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - stoppedAt)
                        .count()));
        }
    }
}

}  // namespace
}  // namespace sound::platform
