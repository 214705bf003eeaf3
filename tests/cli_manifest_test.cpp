// quorvane-cli manifest as a release engineer meets it: a feed signed with the build's key reads
// as verified, a tampered one as not, and a feed that does not read exits 1 with the failure's
// text alone on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_program.h"
#include "tools/update-signing/update_signing.h"
#include "update_manifest/update_settings.h"

namespace quorvane {
namespace {

class CliManifest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // The key file named by QV_UPDATE_SIGNING_KEY must load, or every test in this fixture
        // stops here with the reader's error text.
        key_ = signing::readSigningKey(QV_UPDATE_SIGNING_KEY, &error);
        ASSERT_TRUE(key_) << error;
        // The CLI verifies against buildUpdatePublicKey(), so the signed cases can only read as
        // verified when the test signs with that same key; a different key would make every
        // "verified" expectation fail.
        ASSERT_EQ(signing::publicKeyText(*key_), buildUpdatePublicKey())
            << "the build's key is not the development key";
        // The process id in the folder name keeps concurrent test runs from sharing or deleting
        // each other's feed files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qv-cli-manifest-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Every manifest uses the build's signing prefix and feed origin, so only the version and
    // installer differ between cases.
    SoundManifest manifest(const std::string& version, const std::string& installer = "setup") {
        return signing::signedManifest(*key_, buildSigningPrefix(), buildFeedOrigin(), version,
                                       installer);
    }

    sound::fixtures::ProgramResult check(const std::string& bytes) {
        // count_ gives each call its own file name (feed0.json, feed1.json, ...), so no case reads
        // a file left by an earlier one.
        const std::filesystem::path path = folder_ / ("feed" + std::to_string(count_++) + ".json");
        std::ofstream(path, std::ios::binary) << bytes;
        return sound::fixtures::runProgram(QV_CLI_PATH, {"manifest", path.string()});
    }

    std::optional<signing::SigningKey> key_;
    std::filesystem::path folder_;
    int count_ = 0;
};

TEST_F(CliManifest, ReportsVersionSignatureAndWhetherNewer) {
    // Changing size after signing leaves a feed that still parses but whose signature no longer
    // matches, so it reads as unverified while its version is still compared.
    SoundManifest tampered = manifest("1.2.5");
    tampered.size += 1;
    struct Case {
        const char* name;
        std::string feed;
        std::string out;
    };
    // The "same version" case shows the CLI compares against 1.2.4, and 1.2.10 reading as newer
    // shows the comparison is numeric per part, not textual.
    const Case cases[] = {
        {"signed and newer", manifest("1.2.10").toJson(),
         "{\"version\":\"1.2.10\",\"verified\":true,\"newer\":true}\n"},
        {"signed, same version", manifest("1.2.4").toJson(),
         "{\"version\":\"1.2.4\",\"verified\":true,\"newer\":false}\n"},
        {"signed, older", manifest("1.0.0").toJson(),
         "{\"version\":\"1.0.0\",\"verified\":true,\"newer\":false}\n"},
        {"size changed after signing", tampered.toJson(),
         "{\"version\":\"1.2.5\",\"verified\":false,\"newer\":true}\n"},
    };
    for (const Case& c : cases) {
        const auto result = check(c.feed);
        EXPECT_EQ(result.status, 0) << c.name << result.err;
        EXPECT_EQ(result.out, c.out) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
    }
}

TEST_F(CliManifest, FeedThatDoesNotReadExitsWithItsFailureText) {
    SoundManifest moved = manifest("1.2.5");
    // The query is appended after signing, so the address check rejects the feed before any
    // signature result is printed.
    moved.url = parseAddress(moved.url.text + "?mirror=1");
    const std::string valid = manifest("1.2.5").toJson();
    struct Case {
        const char* name;
        std::string feed;
        std::string err;
    };
    const Case cases[] = {
        {"address with a query", moved.toJson(), "Untrusted download address\n"},
        {"size with a fraction",
         std::string(valid).replace(valid.find("\"size\":5"), 8, "\"size\":5.0"),
         "Invalid update fields\n"},
        {"not an object", "[]", "Invalid feed\n"},
        {"over 32 KiB", valid + std::string(32 * 1024, ' '), "Invalid feed\n"},
    };
    for (const Case& c : cases) {
        const auto result = check(c.feed);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
    // A path in the fixture's folder that was never written, so reading it fails.
    const auto missing =
        sound::fixtures::runProgram(QV_CLI_PATH, {"manifest", (folder_ / "none.json").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot read the manifest file\n");
}

}  // namespace
}  // namespace quorvane
