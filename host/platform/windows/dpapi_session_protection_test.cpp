// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/windows/win32_event_loop.h"
#include "host/shell/desktop_methods.h"

namespace sound {
namespace {

std::vector<std::uint8_t> sessionOf(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 5);
    return bytes;
}

// One session call's answer.
struct Outcome {
    std::vector<std::uint8_t> bytes;
    std::string failure;
};

// The real data-protection API (Wine's under the cross build) behind the session methods: the
// calls run on the session worker's thread and answer on the message loop's, as in the program.
class DpapiSessionTest : public ::testing::Test {
  protected:
    DpapiSessionTest() {
        desktop.sessionWorker = std::make_unique<SessionWorker>(
            platform::createSessionProtection(),
            [this](std::function<void()> task) { loop.post(std::move(task)); });
    }

    // Runs the loop until the call has answered (the worker's time limit bounds the wait).
    Outcome run(void (*method)(DesktopServices&, std::span<const std::uint8_t>, SessionAnswer),
                const std::vector<std::uint8_t>& input) {
        Outcome outcome;
        DWORD answeredOn = 0;
        method(desktop, input, [&](std::span<const std::uint8_t> bytes, std::string_view failure) {
            outcome.bytes.assign(bytes.begin(), bytes.end());
            outcome.failure = failure;
            answeredOn = GetCurrentThreadId();
            loop.exit(0);
        });
        EXPECT_EQ(answeredOn, 0u) << "answered inside the call";
        loop.run();
        EXPECT_EQ(answeredOn, GetCurrentThreadId()) << "answered on the loop's thread";
        return outcome;
    }
    std::vector<std::uint8_t> sealed(const std::vector<std::uint8_t>& session) {
        Outcome outcome = run(&protectSession, session);
        EXPECT_EQ(outcome.failure, "");
        return outcome.bytes;
    }

    platform::Win32EventLoop loop;  // outlives the worker, which posts to it
    DesktopServices desktop;
};

TEST_F(DpapiSessionTest, RoundTripsEverySessionSizeUpToTheLargest) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{8192}}) {
        const std::vector<std::uint8_t> session = sessionOf(size);
        const std::vector<std::uint8_t> blob = sealed(session);
        std::cout << size << " bytes protect into " << blob.size() << " (+" << blob.size() - size
                  << ")\n";
        EXPECT_GT(blob.size(), size);
        EXPECT_LE(blob.size(), kMaxProtectedSessionBytes);
        const Outcome opened = run(&unprotectSession, blob);
        EXPECT_EQ(opened.failure, "");
        EXPECT_EQ(opened.bytes, session) << size;
    }
}

TEST_F(DpapiSessionTest, BlobsCarryTheProgramsDescription) {
    const std::vector<std::uint8_t> blob = sealed(sessionOf(16));
    DATA_BLOB input{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB output{};
    LPWSTR description = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&input, &description, nullptr, nullptr, nullptr,
                                   CRYPTPROTECT_UI_FORBIDDEN, &output));
    EXPECT_EQ(std::wstring(description), L"Quorvane Sound");
    LocalFree(description);
    LocalFree(output.pbData);
}

TEST_F(DpapiSessionTest, ForeignOrDamagedBlobsCannotSecureTheSession) {
    std::vector<std::uint8_t> damaged = sealed(sessionOf(100));
    damaged[damaged.size() / 2] ^= 0x40;
    for (const auto& blob : {damaged, sessionOf(300)}) {
        const Outcome opened = run(&unprotectSession, blob);
        EXPECT_EQ(opened.failure, "Windows could not secure the session");
        EXPECT_TRUE(opened.bytes.empty());
    }
}

}  // namespace
}  // namespace sound
