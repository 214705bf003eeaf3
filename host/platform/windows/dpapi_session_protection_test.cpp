// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "host/shell/desktop_methods.h"

namespace sound {
namespace {

std::vector<std::uint8_t> sessionOf(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 5);
    return bytes;
}

std::string errorOf(DesktopServices& desktop, const std::vector<std::uint8_t>& blob) {
    try {
        unprotectSession(desktop, blob);
    } catch (const SoundError& error) {
        return error.what();
    }
    return "<no error>";
}

// The real data-protection API (Wine's under the cross build) behind the session methods.
class DpapiSessionTest : public ::testing::Test {
  protected:
    DpapiSessionTest() { desktop.sessionProtection = platform::createSessionProtection(); }
    DesktopServices desktop;
};

TEST_F(DpapiSessionTest, RoundTripsEverySessionSizeUpToTheLargest) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{8192}}) {
        const std::vector<std::uint8_t> session = sessionOf(size);
        const std::vector<std::uint8_t> blob = protectSession(desktop, session);
        std::cout << size << " bytes protect into " << blob.size() << " (+" << blob.size() - size
                  << ")\n";
        EXPECT_GT(blob.size(), size);
        EXPECT_LE(blob.size(), kMaxProtectedSessionBytes);
        EXPECT_EQ(unprotectSession(desktop, blob), session) << size;
    }
}

TEST_F(DpapiSessionTest, BlobsCarryTheProgramsDescription) {
    const std::vector<std::uint8_t> blob = protectSession(desktop, sessionOf(16));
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
    std::vector<std::uint8_t> damaged = protectSession(desktop, sessionOf(100));
    damaged[damaged.size() / 2] ^= 0x40;
    EXPECT_EQ(errorOf(desktop, damaged), "Windows could not secure the session");
    EXPECT_EQ(errorOf(desktop, sessionOf(300)), "Windows could not secure the session");
}

}  // namespace
}  // namespace sound
