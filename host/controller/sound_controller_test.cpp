/*
 * Drives SoundController through real encoded calls on an in-process messenger, backed by a fake
 * audio system with four scripted endpoints. The tests check argument rules, reply shapes, error
 * mapping and the engine's lifecycle. The fixture applies unusual settings first, so any reset to
 * defaults or merge with old values shows, and it reads the engine's settings under its lock. A
 * direct dispatch helper runs dispatchMethodCall against small inline tables, testing error and
 * argument handling apart from the real handlers. One further test uses the two-ended event-loop
 * messenger for the host-to-app call.
 */
#include "host/controller/sound_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "channel/event_loop_messenger.h"
#include "host/base/errors.h"
#include "host/platform/fake/fake_audio_system.h"

namespace sound {
namespace {

// Settings far from the defaults, so that a reset or a merge shows.
SoundSettings unusualSettings() {
    SoundSettings settings;
    // Gains of 5 dB, preamp 2, width 0.5, bypass on and limiter off each differ from the defaults:
    // 0 dB, -3 dB, 1, off and on.
    settings.gains.fill(5.0f);
    settings.preamp = 2.0f;
    settings.width = 0.5f;
    settings.bypass = true;
    settings.limiter = false;
    return settings;
}

// The gains are doubles, so band i holds i + 1; a count of 0 gives an empty list and 12 gives more
// than the bands take.
ValueList gainList(std::size_t count) {
    ValueList gains;
    for (std::size_t i = 0; i < count; ++i)
        gains.push_back(static_cast<double>(i + 1));
    return gains;
}

using platform::DataFlow;
using platform::FakeClientLog;
using platform::FakeEndpointScript;
using platform::FakePacket;
using namespace std::chrono_literals;

// Polls until the condition holds; generous, since it waits for the engine thread.
bool waitUntil(const std::function<bool()>& condition) {
    // Returns false after 20 seconds, so a hung engine fails an assertion instead of stalling the
    // run; it polls every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Speakers (the default output), a virtual cable playing a steady packet each pass, a microphone
// (the default input) and a disabled output.
void addEndpoints(platform::FakeAudioSystem& audio) {
    FakeEndpointScript speakers;
    speakers.id = u"speakers";
    speakers.name = u"Speakers";
    speakers.formFactor = 1;  // speakers
    audio.addEndpoint(speakers);
    FakeEndpointScript cable;
    cable.id = u"cable";
    cable.name = u"Virtual Cable";
    // 960 samples over 2 channels make 480 frames, which is 10 ms at 48 kHz; with repeatPackets
    // the endpoint keeps supplying this packet.
    cable.packets = {FakePacket::floats(std::vector<float>(960, 0.25f), 2)};  // 10 ms at 48 kHz
    cable.repeatPackets = true;
    audio.addEndpoint(cable);
    FakeEndpointScript mic;
    mic.id = u"mic";
    mic.flow = DataFlow::Capture;
    mic.packets = cable.packets;
    mic.repeatPackets = true;
    audio.addEndpoint(mic);
    FakeEndpointScript hdmi;
    hdmi.id = u"hdmi";
    // This disabled endpoint still appears in the devices reply, with state 2, so enumeration
    // includes inactive devices.
    hdmi.state = platform::kDeviceStateDisabled;
    audio.addEndpoint(hdmi);
    // With a default for every role, "speakers" is marked default in the reply and is used when
    // "start" names no output.
    audio.setDefaultForAllRoles(DataFlow::Render, u"speakers");
    audio.setDefaultForAllRoles(DataFlow::Capture, u"mic");
}

const Value& field(const Value& map, const char* key) {
    // A missing key returns a reference to a static null value, so comparisons and is<> checks
    // also work on absent fields.
    static const Value missing;
    const auto found = map.as<ValueMap>().find(Value(key));
    return found == map.as<ValueMap>().end() ? missing : found->second;
}

// A controller on a real in-process messenger, called through real bytes on its channel.
class SoundControllerTest : public ::testing::Test {
  protected:
    SoundControllerTest() {
        addEndpoints(audio);
        // These settings are applied to the engine directly, not through the channel, so each test
        // starts from values that no settings call has produced.
        applySettings(controller->engine(), unusualSettings());
    }

    Value status(bool detail = false) {
        return channel.invoke("status", ValueMap{{Value("detail"), Value(detail)}});
    }
    bool active() { return field(status(), "active").as<bool>(); }
    FakeClientLog lastClient(const std::u16string& id) {
        const std::vector<FakeClientLog> logs = audio.clients(id);
        return logs.empty() ? FakeClientLog{} : logs.back();
    }

    SoundSettings engineSettings() {
        // The copy is taken under the engine's settingsLock, the lock that guards its settings
        // record.
        std::lock_guard lock(controller->engine().settingsLock);
        return controller->engine().settings;
    }

    InProcessMessenger messenger;
    platform::FakeAudioSystem audio;
    // Declared after the messenger and the fake, so it is built after them and destroyed before
    // them. std::optional lets tests destroy the controller with reset() or rebuild it with
    // emplace() while the channel stays.
    std::optional<SoundController> controller{std::in_place, messenger,
                                              std::make_unique<platform::FakeAudioSystem>(audio)};
    MethodChannel channel{messenger, std::string(kSoundChannelName)};
};

TEST_F(SoundControllerTest, RemovesItsHandlerWhenDestroyed) {
    EXPECT_TRUE(messenger.hasHandler(kSoundChannelName));
    // After reset no handler is left, so the same call fails as not implemented instead of
    // reaching a destroyed controller.
    controller.reset();
    EXPECT_FALSE(messenger.hasHandler(kSoundChannelName));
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
    EXPECT_TRUE(reply.isNull());
    SoundSettings expected;
    // Bands 2 to 8 were sent as zeros and stay at 0 dB; no field of unusualSettings survives.
    expected.gains = {1.5f, -2.0f, 0, 0, 0, 0, 0, 0, 0, 12.0f};
    expected.preamp = -6.0f;
    expected.width = 1.25f;
    expected.bypass = true;
    expected.limiter = false;
    EXPECT_EQ(engineSettings(), expected);
}

TEST_F(SoundControllerTest, ArgumentsThatAreNotAMapReadAsDefaults) {
    // Null, a list holding a map, a double, a string and a typed double list: none is a ValueMap,
    // so each reads as an empty map and resets the record to the defaults.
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
        EXPECT_EQ(engineSettings(), SoundSettings{});
    }
    // A call that carries no argument value at all.
    applySettings(controller->engine(), unusualSettings());
    // Encoding only the method name gives a message with no argument value. It still decodes,
    // answers success and resets to the defaults.
    Bytes bare = encodeValue("settings");
    std::optional<MethodReply> reply;
    messenger.send(kSoundChannelName, bare, [&reply](std::span<const std::uint8_t> bytes) {
        reply = decodeEnvelope(bytes);
    });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, MethodReply::Kind::kSuccess);
    EXPECT_EQ(engineSettings(), SoundSettings{});
}

TEST_F(SoundControllerTest, UnknownOrMiscasedMethodsAreNotImplementedAndTouchNothing) {
    const ValueMap arguments{{Value("preamp"), 0.0}};
    // Only the exact lowercase name matches; even the channel's own name is not a method.
    for (const char* method : {"Settings", "SETTINGS", "settings ", " settings", "setting", "",
                               "games.quorvane/sound"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(channel.invokeForReply(method, arguments).kind,
                  MethodReply::Kind::kNotImplemented);
    }
    EXPECT_EQ(engineSettings(), unusualSettings());
}

TEST_F(SoundControllerTest, MalformedCallBytesGetNotImplemented) {
    // Each message gets exactly one reply, and not-implemented travels as an empty reply byte
    // span.
    const std::vector<Bytes> messages = {{}, {3, 1, 0, 0, 0}, {7, 8, 's'}, {0x0C, 0xFF}};
    for (const Bytes& message : messages) {
        int replies = 0;
        messenger.send(kSoundChannelName, message, [&replies](std::span<const std::uint8_t> bytes) {
            ++replies;
            EXPECT_TRUE(bytes.empty());
        });
        EXPECT_EQ(replies, 1);
    }
    // No malformed message reached a handler, so the unusual settings are untouched.
    EXPECT_EQ(engineSettings(), unusualSettings());
}

TEST_F(SoundControllerTest, SettingsFollowsTheFieldRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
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
    // Every case starts from unusualSettings and expects a default record changed only in its
    // named fields, so any value merged from earlier settings fails. The integer-preamp case shows
    // that integers are never converted to doubles.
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
        // The inner scope ends the result's life before replyBytes is read. value_or hands
        // decodeEnvelope empty bytes if no reply came, so decoding still runs after the failed
        // expectation.
        MethodResult result([&replyBytes](std::span<const std::uint8_t> bytes) {
            replyBytes.emplace(bytes.begin(), bytes.end());
        });
        dispatchMethodCall(table, controller, MethodCall{std::move(method), std::move(arguments)},
                           result);
    }
    EXPECT_TRUE(replyBytes);
    return decodeEnvelope(replyBytes.value_or(Bytes()));
}

TEST_F(SoundControllerTest, HandlerErrorsBecomeSoundErrorsWithoutDetails) {
    // A lambda without captures converts to the MethodHandler function pointer, so a test table
    // can hold inline handlers.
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
             // The loop wraps the value kMaxNestingDepth + 1 times, one level past the limit, so
             // encoding the success reply throws and the dispatcher turns it into a "sound" error.
             for (std::size_t i = 0; i <= kMaxNestingDepth; ++i)
                 deep = ValueList{deep};
             return deep;  // cannot be encoded
         }},
    };
    const MethodReply devices = dispatch(table, *controller, "devices");
    EXPECT_EQ(devices.kind, MethodReply::Kind::kError);
    EXPECT_EQ(devices.errorCode, "sound");
    EXPECT_EQ(devices.errorMessage, "Cannot list Windows audio devices");
    EXPECT_TRUE(devices.errorDetails.isNull());

    const MethodReply status = dispatch(table, *controller, "status");
    EXPECT_EQ(status.errorCode, "sound");
    EXPECT_EQ(status.errorMessage, "Analysis failed");
    EXPECT_TRUE(controller->engine().analysisEnabled);

    const MethodReply deep = dispatch(table, *controller, "deep");
    EXPECT_EQ(deep.kind, MethodReply::Kind::kError);
    EXPECT_EQ(deep.errorCode, "sound");

    // Lookup uses only the table passed in, so the real method name is not implemented when that
    // table lacks it.
    EXPECT_EQ(dispatch(table, *controller, "settings").kind, MethodReply::Kind::kNotImplemented);
}

TEST_F(SoundControllerTest, HandlersReceiveAnEmptyMapForNonMapArguments) {
    const MethodTable table = {
        {"count",
         [](SoundController&, const ValueMap& arguments) -> Value {
             return static_cast<std::int32_t>(arguments.size());
         }},
    };
    // A two-item list arrives as an empty map, so the handler counts 0; a one-key map counts 1.
    EXPECT_EQ(dispatch(table, *controller, "count", ValueList{1, 2}).value, Value(0));
    EXPECT_EQ(dispatch(table, *controller, "count", ValueMap{{Value("a"), 1}}).value, Value(1));
}

TEST_F(SoundControllerTest, DevicesRepliesWithEveryDeviceMap) {
    const Value reply = channel.invoke("devices");
    ASSERT_TRUE(reply.is<ValueList>());
    const ValueList& devices = reply.as<ValueList>();
    // All four endpoints are listed in the order they were added, including the disabled one;
    // index 2 is the microphone and index 3 the disabled output.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0], Value(ValueMap{{Value("id"), Value("speakers")},
                                         {Value("name"), Value("Speakers")},
                                         {Value("capture"), Value(false)},
                                         {Value("state"), Value(1)},
                                         {Value("form"), Value(1)},
                                         {Value("default"), Value(true)}}));
    EXPECT_EQ(field(devices[2], "capture"), Value(true));
    EXPECT_EQ(field(devices[3], "state"), Value(2));
}

TEST_F(SoundControllerTest, FailingDevicesRepliesWithTheErrorNeverAnEmptyList) {
    audio.failEnumerate(kOutOfMemory);
    const MethodReply reply = channel.invokeForReply("devices");
    EXPECT_EQ(reply.kind, MethodReply::Kind::kError);
    EXPECT_EQ(reply.errorCode, "sound");
    // The fake's failure code appears in the message, and no empty list is sent in place of the
    // error.
    EXPECT_EQ(reply.errorMessage, "Cannot list Windows audio devices (0x8007000e)");
}

TEST_F(SoundControllerTest, WindowsDefaultReadsIdAndCapture) {
    // Both no arguments and a numeric id read as an empty id, which answers false and makes no
    // policy call.
    EXPECT_EQ(channel.invoke("windowsDefault"), Value(false));
    EXPECT_EQ(channel.invoke("windowsDefault", ValueMap{{Value("id"), Value(7)}}), Value(false));
    EXPECT_TRUE(audio.policyCalls().empty());

    EXPECT_EQ(channel.invoke("windowsDefault", ValueMap{{Value("id"), Value("cable")}}),
              Value(true));
    // Reading the communications role shows the default changed for that role as well.
    EXPECT_EQ(audio.defaultId(DataFlow::Render, platform::DeviceRole::Communications), u"cable");
    // "capture" given as an integer reads as false, so the recording endpoint is refused.
    const MethodReply refused = channel.invokeForReply(
        "windowsDefault", ValueMap{{Value("id"), Value("mic")}, {Value("capture"), Value(1)}});
    EXPECT_EQ(refused.kind, MethodReply::Kind::kError);
    EXPECT_EQ(refused.errorMessage, "The selected audio device is not active for this direction");
    EXPECT_EQ(channel.invoke("windowsDefault", ValueMap{{Value("id"), Value("mic")},
                                                        {Value("capture"), Value(true)}}),
              Value(true));
}

TEST_F(SoundControllerTest, StartReadsItsKeysStrictlyByKind) {
    // "input" as a number means no input, a missing "output" the default output: the demo plays
    // on the speakers.
    EXPECT_TRUE(channel
                    .invoke("start", ValueMap{{Value("demo"), Value(true)},
                                              {Value("input"), Value(5)},
                                              {Value("file"), Value("ignored.wav")}})
                    .isNull());
    // Frames rendered on the speakers show the demo reached the default output.
    ASSERT_TRUE(waitUntil([this] { return lastClient(u"speakers").renderedFrames > 0; }));
    EXPECT_TRUE(active());
    EXPECT_TRUE(channel.invoke("stop").isNull());
    EXPECT_FALSE(active());

    // "demo" as an integer is not true, so the (empty) file is opened and the run fails.
    channel.invoke("start", ValueMap{{Value("demo"), Value(1)}});
    // The run fails on the engine thread, so the test waits until it is inactive before reading
    // the error.
    ASSERT_TRUE(waitUntil([this] { return !active(); }));
    EXPECT_EQ(field(status(), "error"), Value("Cannot read the WAV file"));

    // The microphone flag makes the recording endpoint an input captured directly.
    channel.invoke("start", ValueMap{{Value("microphone"), Value(true)},
                                     {Value("input"), Value("mic")},
                                     {Value("output"), Value("speakers")}});
    ASSERT_TRUE(waitUntil([this] { return lastClient(u"speakers").renderedFrames > 0; }));
    EXPECT_EQ(lastClient(u"mic").streamFlags, 0u);
    // The error is empty here, so the failed file run's error does not carry over into a new
    // start.
    EXPECT_EQ(field(status(), "error"), Value(""));
}

TEST_F(SoundControllerTest, StatusAndAnalysisSwitchTheTap) {
    controller->engine().analysisEnabled = true;
    // With analysis on, a plain status call switches the tap off. While nothing runs, it replies
    // with exactly four keys and zero peak and reduction.
    const Value plain = channel.invoke("status");
    EXPECT_EQ(plain, Value(ValueMap{{Value("active"), Value(false)},
                                    {Value("peak"), Value(0.0)},
                                    {Value("reduction"), Value(0.0)},
                                    {Value("error"), Value("")}}));
    EXPECT_FALSE(controller->engine().analysisEnabled);

    EXPECT_TRUE(channel.invoke("analysis", ValueMap{{Value("detail"), Value(true)}}).isNull());
    EXPECT_TRUE(controller->engine().analysisEnabled);
    // A list argument reads as an empty map, so "detail" is false and the tap goes off.
    EXPECT_TRUE(channel.invoke("analysis", ValueList{}).isNull());
    EXPECT_FALSE(controller->engine().analysisEnabled);

    channel.invoke("start", ValueMap{{Value("demo"), Value(true)}});
    // The spectrum lists appear only after the engine has produced analysis, so the test waits for
    // them; stereoLevels then holds four entries.
    ASSERT_TRUE(waitUntil([this] { return field(status(true), "leftSpectrum").is<ValueList>(); }));
    EXPECT_EQ(field(status(true), "stereoLevels").as<ValueList>().size(), 4u);
}

TEST_F(SoundControllerTest, DestroyingTheControllerStopsTheEngine) {
    channel.invoke("start", ValueMap{{Value("input"), Value("cable")}});
    ASSERT_TRUE(waitUntil([this] { return lastClient(u"speakers").renderedFrames > 0; }));
    controller.reset();
    // One engine thread entered and one left, and both streams were stopped once, so the thread
    // had finished by the time reset returned.
    EXPECT_EQ(audio.threadsEntered(), 1u);
    EXPECT_EQ(audio.threadsLeft(), 1u);
    EXPECT_EQ(lastClient(u"speakers").stops, 1u);
    EXPECT_EQ(lastClient(u"cable").stops, 1u);
}

TEST_F(SoundControllerTest, SurvivesManyStartStopCyclesWithSettingsInBetween) {
    // The fourth route sends the cable to itself and fails at once, so the cycle never waits on
    // it.
    const std::vector<ValueMap> routes = {
        {{Value("demo"), Value(true)}},
        {{Value("input"), Value("cable")}, {Value("output"), Value("speakers")}},
        {{Value("input"), Value("mic")}, {Value("microphone"), Value(true)}},
        {{Value("input"), Value("cable")}, {Value("output"), Value("cable")}},  // fails at once
    };
    constexpr int kCycles = 200;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        // cycle % 7 runs from 0 to 6, so the preamp steps through -6 to 0 dB.
        const double preamp = -6.0 + cycle % 7;
        channel.invoke("settings", ValueMap{{Value("preamp"), Value(preamp)}});
        channel.invoke("start", routes[cycle % routes.size()]);
        // cycle % 11 sends from 0 to 10 gains, so both an empty list and a full one occur, and
        // each resets the preamp.
        channel.invoke("settings", ValueMap{{Value("gains"), gainList(cycle % 11)}});
        status(cycle % 2 == 0);
        // Every few cycles, let a running engine reach its loop before it is stopped.
        if (cycle % 5 == 0 && cycle % routes.size() != 3) {
            const std::uint64_t passes = audio.paddingCalls();
            ASSERT_TRUE(waitUntil([&] { return audio.paddingCalls() > passes + 2; }));
        }
        // Every third cycle starts again without a stop in between.
        if (cycle % 3 == 0) channel.invoke("start", routes[(cycle + 1) % routes.size()]);
        channel.invoke("stop");
        const Value after = status();
        ASSERT_EQ(field(after, "active"), Value(false));
        ASSERT_EQ(field(after, "peak"), Value(0.0));
    }
    // Equal counts mean every engine thread ended; at least one thread was started per cycle.
    EXPECT_EQ(audio.threadsEntered(), audio.threadsLeft());
    EXPECT_GE(audio.threadsEntered(), static_cast<std::uint32_t>(kCycles));
    // Every stream that was started was stopped again.
    for (const char16_t* id : {u"speakers", u"cable", u"mic"}) {
        for (const FakeClientLog& log : audio.clients(id))
            EXPECT_EQ(log.starts, log.stops);
    }
    // The last push carried only gains, so the preamp is back at its default.
    EXPECT_EQ(engineSettings().preamp, -3.0f);
}

// The host's one call to the app travels from the host end of the desktop program's messenger
// to the receiver the app registered on its end; the host wants no reply.
TEST(SoundControllerWindowVisible, ReachesTheAppsReceiverAsACallWithABool) {
    // Every posted task lands in this queue and runs only when the loop below drains it, which
    // simulates turns of a UI thread.
    std::deque<std::function<void()>> turns;
    EventLoopMessenger twoEnded(
        [&turns](std::function<void()> task) { turns.push_back(std::move(task)); });
    std::vector<MethodCall> received;
    twoEnded.appEnd().setMessageHandler(
        kSoundChannelName, [&received](std::span<const std::uint8_t> message, BinaryReply reply) {
            received.push_back(decodeMethodCall(message));
            // The app end answers success, but the host passed no reply callback and ignores it.
            reply(encodeSuccessEnvelope(Value()));
        });
    SoundController controller(twoEnded.hostEnd(), std::make_unique<platform::FakeAudioSystem>());
    controller.sendWindowVisible(false);
    controller.sendWindowVisible(true);
    // Tasks queued while draining, such as replies, also run before the loop ends.
    while (!turns.empty()) {
        const std::function<void()> turn = std::move(turns.front());
        turns.pop_front();
        turn();
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "windowVisible");
    EXPECT_EQ(received[0].arguments, Value(false));
    EXPECT_EQ(received[1].arguments, Value(true));
}

TEST_F(SoundControllerTest, HideWindowAsksTheWindowToHideAndAnswersNull) {
    // The fixture's controller has empty DesktopServices, so nothing is asked and the reply is
    // still null.
    EXPECT_EQ(channel.invoke("hideWindow"), Value()) << "without a window: nothing to ask";
    int requests = 0;
    DesktopServices desktop;
    desktop.requestHide = [&requests] { ++requests; };
    // emplace destroys the old controller first, removing its handler, then registers the new one
    // with the requestHide callback.
    controller.emplace(messenger, std::make_unique<platform::FakeAudioSystem>(audio),
                       GameRadarPlatform{}, platform::kNoWindow, std::move(desktop));
    // A list argument reads as an empty map and does not stop the request.
    EXPECT_EQ(channel.invoke("hideWindow", ValueList{}), Value());
    EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace sound
