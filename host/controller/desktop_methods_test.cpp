#include "host/shell/desktop_methods.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/controller/sound_controller.h"
#include "host/platform/fake/fake_audio_system.h"
#include "host/platform/fake/fake_desktop.h"

namespace sound {
namespace {

using platform::FakeFilePickerState;
using platform::FakeOpenRequest;
using platform::FakeShellOpenerState;
using platform::SoundPage;

constexpr platform::WindowHandle kHostWindow = 0x4242;

Bytes sessionOf(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

ValueMap bytesArgument(Bytes bytes) {
    return ValueMap{{Value("bytes"), Value(std::move(bytes))}};
}

// The channel's error message for a call that must fail with code "sound".
std::string errorOf(MethodChannel& channel, const char* method, const Value& arguments) {
    try {
        channel.invoke(method, arguments);
    } catch (const MethodCallError& error) {
        EXPECT_EQ(error.code(), "sound");
        EXPECT_TRUE(error.details().isNull());
        return error.message().value_or("<no message>");
    }
    return "<no error>";
}

// A controller with fake desktop services, called through real bytes on its channel.
class DesktopMethodsTest : public ::testing::Test {
  protected:
    void makeController(DesktopServices desktop) {
        controller.emplace(messenger, std::make_unique<platform::FakeAudioSystem>(),
                           GameRadarPlatform{}, kHostWindow, std::move(desktop));
    }
    DesktopServices fakeServices() {
        DesktopServices desktop;
        auto protection = std::make_unique<platform::FakeSessionProtection>();
        sessionProtection = protection.get();
        desktop.sessionProtection = std::move(protection);
        desktop.shellOpener = std::make_unique<platform::FakeShellOpener>(opener);
        desktop.filePicker = std::make_unique<platform::FakeFilePicker>(picker);
        desktop.requestHide = [this] { ++hideRequests; };
        return desktop;
    }

    InProcessMessenger messenger;
    std::shared_ptr<FakeShellOpenerState> opener = std::make_shared<FakeShellOpenerState>();
    std::shared_ptr<FakeFilePickerState> picker = std::make_shared<FakeFilePickerState>();
    platform::FakeSessionProtection* sessionProtection = nullptr;  // owned by the controller
    int hideRequests = 0;
    std::optional<SoundController> controller;
    MethodChannel channel{messenger, std::string(kSoundChannelName)};
};

TEST_F(DesktopMethodsTest, SessionRoundTripsFromOneByteToTheLargestSession) {
    makeController(fakeServices());
    for (const std::size_t size : {std::size_t{1}, std::size_t{300}, kMaxSessionBytes}) {
        const Bytes session = sessionOf(size);
        const Value blob = channel.invoke("protectSession", bytesArgument(session));
        ASSERT_TRUE(blob.is<Bytes>()) << size;
        EXPECT_NE(blob.as<Bytes>(), session);
        const Value back = channel.invoke("unprotectSession", bytesArgument(blob.as<Bytes>()));
        ASSERT_TRUE(back.is<Bytes>()) << size;
        EXPECT_EQ(back.as<Bytes>(), session) << size;
    }
}

TEST_F(DesktopMethodsTest, SessionSizesOutsideTheLimitsAreInvalidSessionData) {
    makeController(fakeServices());
    const struct {
        const char* method;
        Value arguments;
    } cases[] = {
        {"protectSession", bytesArgument({})},
        {"protectSession", bytesArgument(sessionOf(kMaxSessionBytes + 1))},
        {"protectSession", Value()},                                    // no arguments
        {"protectSession", ValueList{Value(sessionOf(4))}},             // not a map
        {"protectSession", ValueMap{{Value("bytes"), Value("text")}}},  // not a byte list
        {"unprotectSession", bytesArgument({})},
        {"unprotectSession", bytesArgument(sessionOf(kMaxProtectedSessionBytes + 1))},
        {"unprotectSession", ValueMap{}},
    };
    for (const auto& [method, arguments] : cases) {
        EXPECT_EQ(errorOf(channel, method, arguments), "Invalid session data") << method;
    }
}

TEST_F(DesktopMethodsTest, ForeignBlobsAndAFailingOrMissingProtectionCannotSecureTheSession) {
    makeController(fakeServices());
    EXPECT_EQ(errorOf(channel, "unprotectSession", bytesArgument(sessionOf(64))),
              "Windows could not secure the session");

    const Value blob = channel.invoke("protectSession", bytesArgument(sessionOf(64)));
    sessionProtection->failWith(kFail);
    EXPECT_EQ(errorOf(channel, "protectSession", bytesArgument(sessionOf(64))),
              "Windows could not secure the session");
    EXPECT_EQ(errorOf(channel, "unprotectSession", bytesArgument(blob.as<Bytes>())),
              "Windows could not secure the session");

    controller.reset();
    makeController({});
    EXPECT_EQ(errorOf(channel, "protectSession", bytesArgument(sessionOf(64))),
              "Windows could not secure the session");
    EXPECT_EQ(errorOf(channel, "unprotectSession", bytesArgument(blob.as<Bytes>())),
              "Windows could not secure the session");
}

TEST_F(DesktopMethodsTest, OpenersAskTheShellOverTheMainWindowAndAnswerItsResult) {
    makeController(fakeServices());
    const struct {
        const char* method;
        FakeOpenRequest request;
    } cases[] = {
        {"openAccount", {kHostWindow, std::string(accountPageUrl()), SoundPage::Settings}},
        {"windowsSoundSettings", {kHostWindow, "", SoundPage::Settings}},
        {"windowsSpeakerSetup", {kHostWindow, "", SoundPage::SpeakerSetup}},
        {"windowsGameMixer", {kHostWindow, "", SoundPage::AppVolume}},
    };
    for (const bool accept : {true, false}) {
        opener->accept = accept;
        for (const auto& [method, request] : cases) {
            opener->requests.clear();
            const Value reply = channel.invoke(method);
            ASSERT_TRUE(reply.is<bool>()) << method;
            EXPECT_EQ(reply.as<bool>(), accept) << method;
            ASSERT_EQ(opener->requests.size(), 1u) << method;
            EXPECT_EQ(opener->requests[0], request) << method;
        }
    }

    controller.reset();
    makeController({});
    for (const auto& row : cases)
        EXPECT_EQ(channel.invoke(row.method), Value(false)) << row.method;
}

TEST_F(DesktopMethodsTest, HideWindowRequestsTheCloseAndAnswersNull) {
    makeController(fakeServices());
    EXPECT_TRUE(channel.invoke("hideWindow", ValueMap{}).isNull());
    EXPECT_EQ(hideRequests, 1);

    controller.reset();
    makeController({});
    EXPECT_TRUE(channel.invoke("hideWindow").isNull());
}

TEST_F(DesktopMethodsTest, PickFileShowsAWavDialogOverTheMainWindowAndAnswersThePath) {
    makeController(fakeServices());
    EXPECT_EQ(channel.invoke("pickFile"), Value("/music/take one.wav"));
    EXPECT_EQ(picker->fileTypeName, "WAV audio");
    EXPECT_EQ(picker->fileTypePattern, "*.wav");
    EXPECT_EQ(picker->optionsSet, 0x1840u);  // file-system items only, path and file must exist
    EXPECT_EQ(picker->shownOver, kHostWindow);

    // The options are a wish: a dialog that refuses them still shows.
    picker->options = kInvalidArg;
    EXPECT_EQ(channel.invoke("pickFile"), Value("/music/take one.wav"));

    picker->show = kCancelled;
    EXPECT_EQ(channel.invoke("pickFile"), Value(""));
}

TEST_F(DesktopMethodsTest, PickFileNamesTheFailedStepWithItsResultCode) {
    const struct {
        HResult FakeFilePickerState::*step;
        const char* message;
    } cases[] = {
        {&FakeFilePickerState::create, "Cannot open the file picker (0x80004005)"},
        {&FakeFilePickerState::fileType, "Cannot set the file type (0x80004005)"},
        {&FakeFilePickerState::show, "Cannot show the file picker (0x80004005)"},
        {&FakeFilePickerState::result, "Cannot get the selected file (0x80004005)"},
        {&FakeFilePickerState::path, "Cannot read the selected path (0x80004005)"},
    };
    makeController(fakeServices());
    for (const auto& [step, message] : cases) {
        *picker = FakeFilePickerState{};
        (*picker).*step = kFail;
        EXPECT_EQ(errorOf(channel, "pickFile", Value()), message);
    }
    EXPECT_EQ(picker->showCalls, 1);  // the last case got past showing

    controller.reset();
    makeController({});
    EXPECT_EQ(errorOf(channel, "pickFile", Value()), "Cannot open the file picker (0x80040154)");
}

}  // namespace
}  // namespace sound
