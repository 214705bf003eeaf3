/*
 * Drives SoundController through an in-process messenger, sending encoded method calls on its
 * channel and checking both the replies and the engine's settings. The fixture first loads
 * settings far from the defaults, so a reset or a partial merge shows, and reads the engine
 * settings while holding its settingsLock. Later tests call dispatchMethodCall directly with their
 * own MethodTable to check how handler exceptions and non-map arguments become replies. The
 * controller sits in an optional so one test can destroy it before the fixture does.
 */
#include "host/channel/sound_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio/errors.h"

namespace sound {
namespace {

// Settings far from the defaults, so that a reset or a merge shows.
SoundSettings unusualSettings() {
    SoundSettings settings;
    // Every field differs from its default: 0 dB gains, -3 dB preamp, width 1, bypass off, limiter
    // on.
    settings.gains.fill(5.0f);
    settings.preamp = 2.0f;
    settings.width = 0.5f;
    settings.bypass = true;
    settings.limiter = false;
    return settings;
}

ValueList gainList(std::size_t count) {
    ValueList gains;
    for (std::size_t i = 0; i < count; ++i)
        gains.push_back(static_cast<double>(i + 1));
    return gains;
}

// A controller on a real in-process messenger, called through real bytes on its channel.
class SoundControllerTest : public ::testing::Test {
  protected:
    SoundControllerTest() { applySettings(controller->engine(), unusualSettings()); }

    SoundSettings engineSettings() {
        // The copy is taken while the engine's settingsLock is held.
        std::lock_guard lock(controller->engine().settingsLock);
        return controller->engine().settings;
    }

    // Declared first so it is destroyed last: the controller's destructor removes its handler from
    // this messenger, and the channel sends through it.
    InProcessMessenger messenger;
    std::optional<SoundController> controller{std::in_place, messenger};
    MethodChannel channel{messenger, std::string(kSoundChannelName)};
};

TEST_F(SoundControllerTest, RemovesItsHandlerWhenDestroyed) {
    EXPECT_TRUE(messenger.hasHandler(kSoundChannelName));
    // Runs the destructor, which unregisters the channel handler.
    controller.reset();
    EXPECT_FALSE(messenger.hasHandler(kSoundChannelName));
    // With no handler on the channel, the call comes back as not implemented.
    EXPECT_THROW(channel.invoke("settings"), MethodNotImplemented);
}

TEST_F(SoundControllerTest, SettingsReplacesTheWholeRecordAndRepliesNull) {
    const Value reply = channel.invoke(
        "settings",
        ValueMap{
            {Value("gains"), ValueList{1.5, -2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 12.0}},
            {Value("preamp"), -6.0},
            {Value("width"), 1.25},
            {Value("bypass"), true},
            {Value("limiter"), false},
        });
    // The handler returns a null Value, sent as the success result.
    EXPECT_TRUE(reply.isNull());
    SoundSettings expected;
    expected.gains = {1.5f, -2.0f, 0, 0, 0, 0, 0, 0, 0, 12.0f};
    expected.preamp = -6.0f;
    expected.width = 1.25f;
    expected.bypass = true;
    expected.limiter = false;
    EXPECT_EQ(engineSettings(), expected);
}

TEST_F(SoundControllerTest, ArgumentsThatAreNotAMapReadAsDefaults) {
    // A null, a list holding a map, a double, a string and a typed double list; each reaches the
    // handler as an empty map.
    const std::vector<Value> arguments = {
        Value(),
        ValueList{ValueMap{{Value("preamp"), 3.0}}},
        3.0,
        "preamp",
        std::vector<double>{3.0},
    };
    for (const Value& argument : arguments) {
        SCOPED_TRACE(testing::Message() << "kind " << argument.index());
        applySettings(controller->engine(), unusualSettings());
        EXPECT_TRUE(channel.invoke("settings", argument).isNull());
        // Every field reverts to its default rather than keeping the unusual value.
        EXPECT_EQ(engineSettings(), SoundSettings{});
    }
    // A call that carries no argument value at all.
    applySettings(controller->engine(), unusualSettings());
    // Only the method name is encoded, with no argument value after it.
    Bytes bare = encodeValue("settings");
    std::optional<MethodReply> reply;
    messenger.send(kSoundChannelName, bare, [&reply](std::span<const std::uint8_t> bytes) {
        reply = decodeEnvelope(bytes);
    });
    // The reply callback is expected to have run by the time send returns.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, MethodReply::Kind::kSuccess);
    EXPECT_EQ(engineSettings(), SoundSettings{});
}

TEST_F(SoundControllerTest, UnknownOrMiscasedMethodsAreNotImplementedAndTouchNothing) {
    const ValueMap arguments{{Value("preamp"), 0.0}};
    // Miscased, padded, empty and channel-name strings; the table lookup matches only the exact
    // name.
    for (const char* method : {"Settings", "SETTINGS", "settings ", " settings", "setting", "",
                               "games.quorvane/sound"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(channel.invokeForReply(method, arguments).kind,
                  MethodReply::Kind::kNotImplemented);
    }
    EXPECT_EQ(engineSettings(), unusualSettings());
}

TEST_F(SoundControllerTest, MalformedCallBytesGetNotImplemented) {
    // Each message fails to decode as a method call and must get exactly one reply, the empty
    // not-implemented one.
    const std::vector<Bytes> messages = {{}, {3, 1, 0, 0, 0}, {7, 8, 's'}, {0x0C, 0xFF}};
    for (const Bytes& message : messages) {
        int replies = 0;
        messenger.send(kSoundChannelName, message, [&replies](std::span<const std::uint8_t> bytes) {
            ++replies;
            EXPECT_TRUE(bytes.empty());
        });
        EXPECT_EQ(replies, 1);
    }
    EXPECT_EQ(engineSettings(), unusualSettings());
}

TEST_F(SoundControllerTest, SettingsFollowsTheFieldRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Sets the given leading bands and leaves the rest at 0 dB.
    auto withGains = [](std::initializer_list<float> first) {
        SoundSettings settings;
        std::copy(first.begin(), first.end(), settings.gains.begin());
        return settings;
    };
    auto withPreamp = [](float preamp) {
        SoundSettings settings;
        settings.preamp = preamp;
        return settings;
    };
    struct Case {
        const char* name;
        ValueMap arguments;
        SoundSettings expected;
    };
    const std::vector<Case> cases = {
        {"twelve gains use the first ten",
         {{Value("gains"), gainList(12)}},
         withGains({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {"three gains leave bands 3 to 9 at 0 dB",
         {{Value("gains"), gainList(3)}},
         withGains({1, 2, 3})},
        {"gain item 2 not a number",
         {{Value("gains"), ValueList{1.0, 2.0, "3", 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}}},
         withGains({1, 2, 0, 4, 5, 6, 7, 8, 9, 10})},
        {"integer gains are not doubles",
         {{Value("gains"), ValueList{std::int32_t{6}, 6.0}}},
         withGains({0, 6})},
        {"non-finite gains",
         {{Value("gains"), ValueList{nan, -inf, inf, 4.0}}},
         withGains({0, 0, 0, 4})},
        {"preamp as the integer 3 keeps -3 dB",
         {{Value("preamp"), std::int32_t{3}}},
         withPreamp(-3.0f)},
        {"preamp as the double 3.0 sets 3 dB", {{Value("preamp"), 3.0}}, withPreamp(3.0f)},
        {"NaN preamp keeps -3 dB", {{Value("preamp"), nan}}, withPreamp(-3.0f)},
        {"infinite width keeps 1", {{Value("width"), inf}}, SoundSettings{}},
        {"missing limiter and width turn to on and 1", {{Value("bypass"), false}}, SoundSettings{}},
        {"gains of the wrong kind", {{Value("gains"), 1.0}}, SoundSettings{}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Restored before each case, so the expected record proves a full replacement rather than
        // a merge.
        applySettings(controller->engine(), unusualSettings());
        EXPECT_TRUE(channel.invoke("settings", testCase.arguments).isNull());
        EXPECT_EQ(engineSettings(), testCase.expected);
    }
}

// Replies recorded from a direct dispatch.
MethodReply dispatch(const MethodTable& table, SoundController& controller, std::string method,
                     Value arguments = Value()) {
    std::optional<Bytes> replyBytes;
    {
        // The result is scoped so it is destroyed before the check below; its callback copies the
        // reply bytes.
        MethodResult result([&replyBytes](std::span<const std::uint8_t> bytes) {
            replyBytes.emplace(bytes.begin(), bytes.end());
        });
        dispatchMethodCall(table, controller, MethodCall{std::move(method), std::move(arguments)},
                           result);
    }
    // Fails if the dispatch sent no reply at all.
    EXPECT_TRUE(replyBytes);
    return decodeEnvelope(replyBytes.value_or(Bytes()));
}

TEST_F(SoundControllerTest, HandlerErrorsBecomeSoundErrorsWithoutDetails) {
    const MethodTable table = {
        {"devices",
         [](SoundController&, const ValueMap&) -> Value {
             throw SoundError("Cannot list Windows audio devices");
         }},
        {"status",
         [](SoundController& controller, const ValueMap&) -> Value {
             // A change made before the failure stays made.
             controller.engine().analysisEnabled = true;
             throw std::runtime_error("Analysis failed");
         }},
        {"deep",
         [](SoundController&, const ValueMap&) -> Value {
             Value deep = 1;
             // Wraps the value in kMaxNestingDepth + 1 lists, past the limit the encoder allows.
             for (std::size_t i = 0; i <= kMaxNestingDepth; ++i)
                 deep = ValueList{deep};
             return deep;  // cannot be encoded
         }},
    };
    const MethodReply devices = dispatch(table, *controller, "devices");
    EXPECT_EQ(devices.kind, MethodReply::Kind::kError);
    // Both SoundError and other std::exception types are reported under the same code, with null
    // details.
    EXPECT_EQ(devices.errorCode, "sound");
    EXPECT_EQ(devices.errorMessage, "Cannot list Windows audio devices");
    EXPECT_TRUE(devices.errorDetails.isNull());

    const MethodReply status = dispatch(table, *controller, "status");
    EXPECT_EQ(status.errorCode, "sound");
    EXPECT_EQ(status.errorMessage, "Analysis failed");
    // The flag set before the throw is still set after the error reply.
    EXPECT_TRUE(controller->engine().analysisEnabled);

    const MethodReply deep = dispatch(table, *controller, "deep");
    EXPECT_EQ(deep.kind, MethodReply::Kind::kError);
    // The encoding failure happens inside the dispatch's try block, so it too becomes a sound
    // error.
    EXPECT_EQ(deep.errorCode, "sound");

    // Only the table passed in counts, and this one has no "settings" row.
    EXPECT_EQ(dispatch(table, *controller, "settings").kind, MethodReply::Kind::kNotImplemented);
}

TEST_F(SoundControllerTest, HandlersReceiveAnEmptyMapForNonMapArguments) {
    const MethodTable table = {
        {"count",
         [](SoundController&, const ValueMap& arguments) -> Value {
             // Replies with the number of entries the handler was given.
             return static_cast<std::int32_t>(arguments.size());
         }},
    };
    // A list argument arrives as an empty map, so the count is 0; a one-entry map gives 1.
    EXPECT_EQ(dispatch(table, *controller, "count", ValueList{1, 2}).value, Value(0));
    EXPECT_EQ(dispatch(table, *controller, "count", ValueMap{{Value("a"), 1}}).value, Value(1));
}

}  // namespace
}  // namespace sound
