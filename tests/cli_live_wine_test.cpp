// quorvane-cli.exe's live commands under Wine, against the private test sound server
// (scripts/start-sound-server) whose sinks and sources Wine shows as Windows endpoints. The
// commands run on the program's main thread, as a user starts them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "channel/json.h"
#include "channel/value.h"
#include "host/platform/testing/test_environment.h"
#include "tests/support/run_program.h"

namespace sound {
namespace {

fixtures::ProgramResult cli(const std::vector<std::string>& args) {
    return fixtures::runProgram(QV_CLI_PATH, args);
}

class CliLiveOnWine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                    "no sound server at PULSE_SERVER; run "
                                    "scripts/start-sound-server");
        }
    }

    // The device maps of `devices`, or none when the command failed.
    ValueList devices() {
        const fixtures::ProgramResult result = cli({"devices"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        if (result.status != 0) return {};
        return sound::parseJson(result.out).as<ValueList>();
    }
};

const ValueMap* findDevice(const ValueList& devices, const std::string& name, bool capture) {
    for (const Value& device : devices) {
        const ValueMap& map = device.as<ValueMap>();
        if (map.at(Value("name")).as<std::string>() == name &&
            map.at(Value("capture")).as<bool>() == capture &&
            map.at(Value("state")).as<double>() == 1) {  // active
            return &map;
        }
    }
    return nullptr;
}

TEST_F(CliLiveOnWine, DevicesListsTheServersEndpoints) {
    const ValueList listed = devices();
    // Wine remembers endpoints it once saw; the server's show as active.
    for (const char* name : {"Virtual Cable", "Headphones", "Microphone feed"})
        EXPECT_NE(findDevice(listed, name, false), nullptr) << name;
    EXPECT_NE(findDevice(listed, "Microphone", true), nullptr);
    // One default per direction (Wine's own endpoint that follows the server's default).
    for (const bool capture : {false, true}) {
        int defaults = 0;
        for (const Value& device : listed) {
            const ValueMap& map = device.as<ValueMap>();
            if (map.at(Value("capture")) == Value(capture) &&
                map.at(Value("default")) == Value(true))
                ++defaults;
        }
        EXPECT_EQ(defaults, 1) << (capture ? "capture" : "render");
    }
}

TEST_F(CliLiveOnWine, DefaultAnswersFromThePolicyObject) {
    const ValueList listed = devices();
    const ValueMap* headphones = findDevice(listed, "Headphones", false);
    ASSERT_NE(headphones, nullptr);
    const fixtures::ProgramResult result =
        cli({"default", "--id", headphones->at(Value("id")).as<std::string>()});
    // Wine 8 has no policy object: the answer is "false" there, "true" where it exists; never a
    // failure to reach the audio system.
    EXPECT_EQ(result.status, 0) << result.err;
    // A console program's text output ends its lines with CR LF on Windows.
    EXPECT_TRUE(result.out == "false\r\n" || result.out == "true\r\n") << result.out;
}

}  // namespace
}  // namespace sound
