#include "host/shell/desktop_methods.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/controller/sound_controller.h"
#include "host/platform/fake/fake_audio_system.h"
#include "host/platform/fake/fake_desktop.h"
#include "host/shell/session_worker.h"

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

// The channel's error message for a call that must fail with code "sound" at once.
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

// The UI thread's event loop, played by the test's thread: tasks posted from any thread run only
// inside runUntil().
class TestLoop {
  public:
    void post(std::function<void()> task) {
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        changed_.notify_all();
    }
    // Runs posted tasks until `done` holds (checked between tasks) or `timeout` passes.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
                return false;
            const std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
        return true;
    }
    // Runs what has been posted so far.
    void drain() {
        while (true) {
            std::unique_lock lock(mutex_);
            if (tasks_.empty()) return;
            const std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
};

// One call sent as bytes through the channel, and the replies it got.
struct SentCall {
    std::vector<MethodReply> replies;
    std::thread::id repliedOn;
    bool replied() const { return !replies.empty(); }
    // The one reply's value (a failed test when it is not a success).
    Value value() const {
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty() || replies[0].kind != MethodReply::Kind::kSuccess) {
            ADD_FAILURE() << "no success reply";
            return Value();
        }
        return replies[0].value;
    }
    std::string error() const {
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty() || replies[0].kind != MethodReply::Kind::kError) return "<no error>";
        EXPECT_EQ(replies[0].errorCode, "sound");
        return replies[0].errorMessage.value_or("<no message>");
    }
};

// A controller with fake desktop services, called through real bytes on its channel.
class DesktopMethodsTest : public ::testing::Test {
  protected:
    void makeController(DesktopServices desktop) {
        controller.emplace(messenger, std::make_unique<platform::FakeAudioSystem>(),
                           GameRadarPlatform{}, kHostWindow, std::move(desktop));
    }
    // With a gate, the session protection's calls wait there until the test opens it.
    DesktopServices fakeServices(std::shared_ptr<platform::FakeSessionGate> gate = nullptr,
                                 std::chrono::milliseconds limit = kSessionCallLimit) {
        DesktopServices desktop;
        auto protection = std::make_unique<platform::FakeSessionProtection>(std::move(gate));
        sessionProtection = protection.get();
        desktop.sessionWorker = std::make_unique<SessionWorker>(
            std::move(protection),
            [this](std::function<void()> task) { loop.post(std::move(task)); }, limit);
        desktop.shellOpener = std::make_unique<platform::FakeShellOpener>(opener);
        desktop.filePicker = std::make_unique<platform::FakeFilePicker>(picker);
        desktop.requestHide = [this] { ++hideRequests; };
        return desktop;
    }

    std::shared_ptr<SentCall> send(const char* method, const Value& arguments) {
        auto call = std::make_shared<SentCall>();
        messenger.send(kSoundChannelName, encodeMethodCall(method, arguments),
                       [call](std::span<const std::uint8_t> bytes) {
                           call->replies.push_back(decodeEnvelope(bytes));
                           call->repliedOn = std::this_thread::get_id();
                       });
        return call;
    }
    // Sends one call and runs the loop until it is answered.
    std::shared_ptr<SentCall> call(const char* method, const Value& arguments) {
        auto sent = send(method, arguments);
        EXPECT_TRUE(loop.runUntil([&] { return sent->replied(); })) << method;
        return sent;
    }

    TestLoop loop;  // outlives the controller, whose session worker posts to it
    InProcessMessenger messenger;
    std::shared_ptr<FakeShellOpenerState> opener = std::make_shared<FakeShellOpenerState>();
    std::shared_ptr<FakeFilePickerState> picker = std::make_shared<FakeFilePickerState>();
    platform::FakeSessionProtection* sessionProtection = nullptr;  // owned by the controller
    int hideRequests = 0;
    std::optional<SoundController> controller;
    MethodChannel channel{messenger, std::string(kSoundChannelName)};
};

constexpr const char* kSessionFailed = "Windows could not secure the session";

TEST_F(DesktopMethodsTest, SessionRoundTripsOnALaterTurnOfTheUiThread) {
    makeController(fakeServices());
    for (const std::size_t size : {std::size_t{1}, std::size_t{300}, kMaxSessionBytes}) {
        const Bytes session = sessionOf(size);
        const auto sealing = send("protectSession", bytesArgument(session));
        EXPECT_FALSE(sealing->replied()) << "answered inside the call";
        ASSERT_TRUE(loop.runUntil([&] { return sealing->replied(); }));
        EXPECT_EQ(sealing->repliedOn, std::this_thread::get_id());
        const Value blob = sealing->value();
        ASSERT_TRUE(blob.is<Bytes>()) << size;
        EXPECT_NE(blob.as<Bytes>(), session);
        const Value back = call("unprotectSession", bytesArgument(blob.as<Bytes>()))->value();
        ASSERT_TRUE(back.is<Bytes>()) << size;
        EXPECT_EQ(back.as<Bytes>(), session) << size;
    }
}

TEST_F(DesktopMethodsTest, SessionSizesOutsideTheLimitsAreInvalidSessionDataAtOnce) {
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
        // Without a turn of the loop: the answer comes inside the call.
        EXPECT_EQ(errorOf(channel, method, arguments), "Invalid session data") << method;
    }
}

TEST_F(DesktopMethodsTest, ForeignBlobsAndAFailingOrMissingProtectionCannotSecureTheSession) {
    makeController(fakeServices());
    EXPECT_EQ(call("unprotectSession", bytesArgument(sessionOf(64)))->error(), kSessionFailed);

    const Value blob = call("protectSession", bytesArgument(sessionOf(64)))->value();
    sessionProtection->failWith(kFail);
    EXPECT_EQ(call("protectSession", bytesArgument(sessionOf(64)))->error(), kSessionFailed);
    EXPECT_EQ(call("unprotectSession", bytesArgument(blob.as<Bytes>()))->error(), kSessionFailed);

    // Without session protection (the command-line tool) the failure comes at once.
    controller.reset();
    makeController({});
    EXPECT_EQ(errorOf(channel, "protectSession", bytesArgument(sessionOf(64))), kSessionFailed);
    EXPECT_EQ(errorOf(channel, "unprotectSession", bytesArgument(blob.as<Bytes>())),
              kSessionFailed);
}

TEST_F(DesktopMethodsTest, AKeyStoreThatHoldsACallLeavesTheUiThreadAnsweringOtherCalls) {
    const auto gate = std::make_shared<platform::FakeSessionGate>();
    makeController(fakeServices(gate));
    const Bytes session = sessionOf(32);
    const auto sealing = send("protectSession", bytesArgument(session));
    ASSERT_TRUE(gate->waitFor([](const auto& g) { return g.entered == 1; }));

    // The call sits in the key store; the UI thread is free and every other call answers.
    EXPECT_FALSE(sealing->replied());
    EXPECT_EQ(channel.invoke("openAccount"), Value(true));
    EXPECT_TRUE(channel.invoke("hideWindow").isNull());
    loop.drain();
    EXPECT_FALSE(sealing->replied());

    gate->open();
    ASSERT_TRUE(loop.runUntil([&] { return sealing->replied(); }));
    const Value back =
        call("unprotectSession", bytesArgument(sealing->value().as<Bytes>()))->value();
    EXPECT_EQ(back, Value(session));
}

TEST_F(DesktopMethodsTest, TheLimitAnswersTheFailureAndTheLateResultIsDropped) {
    // Whether the platform can cancel its call or not, the limit answers for it; the call's own
    // result, when it comes, answers nothing, and the next call gets its own.
    for (const bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "not cancellable");
        const auto gate = std::make_shared<platform::FakeSessionGate>();
        gate->honoursStop = cancellable;
        makeController(fakeServices(gate, std::chrono::milliseconds(100)));

        const auto held = send("protectSession", bytesArgument(sessionOf(16)));
        ASSERT_TRUE(loop.runUntil([&] { return held->replied(); }));
        EXPECT_EQ(held->error(), kSessionFailed);
        // Cancelled, or left to end by itself.
        if (cancellable) {
            EXPECT_TRUE(gate->waitFor([](const auto& g) { return g.cancelled == 1; }));
        } else {
            gate->open();
        }
        ASSERT_TRUE(gate->waitFor([](const auto& g) { return g.left == 1; }));
        loop.drain();
        EXPECT_EQ(held->replies.size(), 1u);

        gate->open();
        const auto next = call("protectSession", bytesArgument(sessionOf(8)));
        if (next->replies[0].kind == MethodReply::Kind::kSuccess) {
            EXPECT_EQ(call("unprotectSession", bytesArgument(next->value().as<Bytes>()))->value(),
                      Value(sessionOf(8)));
        } else {
            // The limit is short: a slow machine may time this call out too, never mix it up.
            EXPECT_EQ(next->error(), kSessionFailed);
        }
        controller.reset();
    }
}

TEST_F(DesktopMethodsTest, HeldCallsAreAnsweredInCallOrderEachWithItsOwnResult) {
    const auto gate = std::make_shared<platform::FakeSessionGate>();
    makeController(fakeServices(gate));
    const struct {
        const char* method;
        Bytes bytes;
    } cases[] = {
        {"protectSession", sessionOf(1)},
        {"protectSession", sessionOf(2)},
        {"unprotectSession", sessionOf(9)},  // not a blob
        {"protectSession", sessionOf(3)},
    };
    std::vector<std::size_t> order;
    std::vector<std::shared_ptr<SentCall>> calls;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto sent = std::make_shared<SentCall>();
        messenger.send(kSoundChannelName,
                       encodeMethodCall(cases[i].method, bytesArgument(cases[i].bytes)),
                       [sent, &order, i](std::span<const std::uint8_t> bytes) {
                           sent->replies.push_back(decodeEnvelope(bytes));
                           order.push_back(i);
                       });
        calls.push_back(sent);
    }
    ASSERT_TRUE(gate->waitFor([](const auto& g) { return g.entered == 1; }));
    loop.drain();
    EXPECT_TRUE(order.empty());

    gate->open();
    ASSERT_TRUE(loop.runUntil([&] { return order.size() == calls.size(); }));
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(calls[2]->error(), kSessionFailed);
    for (const std::size_t i : {0u, 1u, 3u}) {
        const Value blob = calls[i]->value();
        ASSERT_TRUE(blob.is<Bytes>()) << i;
        EXPECT_EQ(call("unprotectSession", bytesArgument(blob.as<Bytes>()))->value(),
                  Value(cases[i].bytes))
            << i;
    }
}

TEST_F(DesktopMethodsTest, DestroyingTheControllerDuringAHeldCallNeitherWaitsForItNorAnswersLater) {
    for (const bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "not cancellable");
        const auto gate = std::make_shared<platform::FakeSessionGate>();
        gate->honoursStop = cancellable;
        makeController(fakeServices(gate));
        const auto held = send("protectSession", bytesArgument(sessionOf(16)));
        const auto queued = send("unprotectSession", bytesArgument(sessionOf(16)));
        ASSERT_TRUE(gate->waitFor([](const auto& g) { return g.entered == 1; }));

        // Returns although the platform call may never end by itself.
        controller.reset();
        // Each call got its one reply while the controller went (the unanswered result's
        // not-implemented), none afterwards.
        for (const auto& sent : {held, queued}) {
            ASSERT_EQ(sent->replies.size(), 1u);
            EXPECT_EQ(sent->replies[0].kind, MethodReply::Kind::kNotImplemented);
        }
        gate->open();
        // The platform object goes once its call has ended, on the worker thread.
        ASSERT_TRUE(gate->waitFor([](const auto& g) { return g.destroyed; }));
        EXPECT_EQ(gate->entered, 1) << "the queued call never reached the platform";
        loop.drain();
        EXPECT_EQ(held->replies.size(), 1u);
        EXPECT_EQ(queued->replies.size(), 1u);
    }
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
