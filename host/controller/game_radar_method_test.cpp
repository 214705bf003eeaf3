#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "channel/messenger.h"
#include "host/controller/method_values.h"
#include "host/controller/sound_controller.h"
#include "host/platform/fake/fake_audio_system.h"
#include "host/platform/fake/fake_foreground.h"
#include "host/platform/fake/fake_process_loopback.h"
#include "host/radar/game_radar.h"

namespace sound {
namespace {

using namespace std::chrono_literals;
using platform::FakeForegroundQuery;
using platform::FakeLoopbackPacket;
using platform::FakeLoopbackScript;
using platform::FakeProcessLoopback;
using platform::FakeWakeup;
using platform::FakeWindowScript;

constexpr platform::WindowHandle kGameWindow = 0x100;
constexpr platform::WindowHandle kHostWindow = 0x200;
constexpr platform::WindowHandle kOtherWindow = 0x300;
constexpr platform::WindowHandle kOtherGameWindow = 0x400;
constexpr std::uint32_t kGamePid = 4242;
constexpr std::uint32_t kOtherGamePid = 5151;

// Records what the radar asked of the overlay window.
struct SurfaceLog {
    bool exists = false;
    bool visible = false;
    ScreenRect rect;
    std::uint8_t alpha = 0;
    int places = 0;
    int paints = 0;
    int hides = 0;
    bool destroyed = false;
};

class RecordingSurface final : public platform::OverlaySurface {
  public:
    explicit RecordingSurface(std::shared_ptr<SurfaceLog> log) : log_(std::move(log)) {}
    bool create() override { return log_->exists = true; }
    bool exists() const override { return log_->exists; }
    bool visible() const override { return log_->visible; }
    ScreenRect rect() const override { return log_->rect; }
    std::optional<ScreenRect> screenArea(const ScreenRect&) const override { return std::nullopt; }
    void setAlpha(std::uint8_t alpha) override { log_->alpha = alpha; }
    void setShape(std::int32_t, std::int32_t, std::int32_t) override {}
    void place(const ScreenRect& bounds) override {
        log_->rect = bounds;
        log_->visible = true;
        ++log_->places;
    }
    void paint(const DisplayList&, double) override { ++log_->paints; }
    void hide() override {
        log_->visible = false;
        ++log_->hides;
    }
    void destroy() override {
        log_->exists = log_->visible = false;
        log_->destroyed = true;
    }

  private:
    std::shared_ptr<SurfaceLog> log_;
};

// Eight-channel wake-ups of a loud side-left signal, enough for a full spectrum history.
FakeLoopbackScript loudGame() {
    FakeLoopbackScript script;
    script.stepped = true;
    // The 12-channel format is refused, so the game is captured in 8 channels.
    platform::FakeActivationScript refused;
    refused.initialiseResult = kUnsupportedFormat;
    script.activations = {refused};
    script.outputChannelAnswers = {8};
    for (int w = 0; w < 12; ++w) {
        std::vector<float> samples(441 * 8, 0.0f);
        for (int i = 0; i < 441; ++i)
            samples[i * 8 + 6] = 0.5f * std::sin(0.3f * static_cast<float>(i));
        FakeWakeup wakeup;
        wakeup.packets.push_back(FakeLoopbackPacket::floats(samples, 8));
        script.wakeups.push_back(wakeup);
    }
    return script;
}

class GameRadarTest : public ::testing::Test {
  protected:
    void SetUp() override { makeRadar(loudGame()); }

    void makeRadar(FakeLoopbackScript script) {
        radar_.reset();
        radar_ = std::make_unique<GameRadar>(makePlatform(std::move(script)));
    }

    // The scripted loopback, a desktop with the game in front and a recording overlay surface.
    GameRadarPlatform makePlatform(FakeLoopbackScript script) {
        loopback_ = std::make_shared<FakeProcessLoopback>(std::move(script));
        surface_ = std::make_shared<SurfaceLog>();
        FakeForegroundQuery query;
        query.setProcess(kGamePid,
                         "C:\\Games\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe");
        query.setProcess(kOtherGamePid, "D:\\Steam\\steamapps\\common\\dota 2 beta\\dota2.exe");
        query.setProcess(1, "C:\\Program Files\\Quorvane Sound\\quorvane_sound.exe");
        query.setProcess(2, "C:\\Windows\\explorer.exe");
        query.setWindow(kGameWindow, FakeWindowScript{.processId = kGamePid});
        query.setWindow(kOtherGameWindow, FakeWindowScript{.processId = kOtherGamePid});
        query.setWindow(kHostWindow, FakeWindowScript{.processId = 1});
        query.setWindow(kOtherWindow, FakeWindowScript{.processId = 2});
        query.setForeground(kGameWindow);
        query_ = query;  // copies share the scripted windows
        return GameRadarPlatform{loopback_, std::make_unique<FakeForegroundQuery>(query),
                                 std::make_unique<RecordingSurface>(surface_)};
    }

    // One "gameRadar" call as the controller makes it: arguments in, reply value out.
    ValueMap call(const ValueMap& arguments) {
        return radarReplyValue(radar_->handle(kHostWindow, radarRequestFromArguments(arguments)));
    }

    static ValueMap full(bool overlay = true, bool detail = true, bool spectrum = true) {
        ValueMap map;
        map[Value("enabled")] = true;
        map[Value("overlay")] = overlay;
        map[Value("detail")] = detail;
        map[Value("spectrum")] = spectrum;
        map[Value("corner")] = std::int32_t{3};
        map[Value("opacity")] = 0.82;
        return map;
    }

    // Lets the capture thread take `count` wake-ups in all and waits until it is idle again.
    void deliver(std::size_t count) {
        loopback_->allowWakeups(count);
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (loopback_->waitingAt() != static_cast<std::int64_t>(count) &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(loopback_->waitingAt(), static_cast<std::int64_t>(count));
    }

    static std::set<std::string> keys(const ValueMap& reply) {
        std::set<std::string> out;
        for (const auto& [key, value] : reply)
            out.insert(key.as<std::string>());
        return out;
    }

    std::shared_ptr<FakeProcessLoopback> loopback_;
    std::shared_ptr<SurfaceLog> surface_;
    FakeForegroundQuery query_;
    std::unique_ptr<GameRadar> radar_;
};

const std::set<std::string> kDetailKeys = {
    "game",           "ready",     "failed",     "error",          "surround",
    "outputChannels", "height",    "upperLevel", "strongestAbove", "stepAbove",
    "directions",     "strongest", "step",       "confidence"};

TEST_F(GameRadarTest, OffOrWithoutGameTheReplyIsEmptyAndTheCaptureStops) {
    EXPECT_EQ(call(full()).at(Value("game")).as<std::string>(), "Counter-Strike 2");
    deliver(12);
    call(full());  // a fresh snapshot now: the overlay shows
    EXPECT_TRUE(surface_->visible);
    for (const Value& enabled : {Value(), Value(false), Value(std::int32_t{1})}) {
        ValueMap arguments;
        if (!enabled.isNull()) arguments[Value("enabled")] = enabled;
        EXPECT_TRUE(call(arguments).empty());
        EXPECT_FALSE(surface_->visible);
    }
    EXPECT_EQ(loopback_->log().stops, 1u);  // the capture stream was stopped
}

TEST_F(GameRadarTest, ReplyKeysFollowDetailAndSpectrum) {
    call(full());
    deliver(12);  // 120 ms of sound: the history is full and a snapshot fresh
    auto withSpectrum = kDetailKeys;
    withSpectrum.insert({"leftSpectrum", "rightSpectrum", "stereoLevels"});
    EXPECT_EQ(keys(call(full(true, true, true))), withSpectrum);
    EXPECT_EQ(keys(call(full(true, true, false))), kDetailKeys);
    EXPECT_EQ(keys(call(full(true, false, true))), (std::set<std::string>{"game", "ready"}));
    EXPECT_EQ(keys(call(full(true, false, false))), (std::set<std::string>{"game", "ready"}));

    const ValueMap reply = call(full());
    EXPECT_TRUE(reply.at(Value("ready")).as<bool>());
    EXPECT_FALSE(reply.at(Value("failed")).as<bool>());
    EXPECT_EQ(reply.at(Value("error")).as<std::string>(), "");
    EXPECT_EQ(reply.at(Value("outputChannels")).as<std::int32_t>(), 8);
    EXPECT_EQ(reply.at(Value("directions")).as<ValueList>().size(), 8u);
    EXPECT_TRUE(reply.at(Value("strongest")).is<std::int32_t>());
}

TEST_F(GameRadarTest, ASnapshotOlderThan270MillisecondsIsNotReady) {
    EXPECT_FALSE(call(full()).at(Value("ready")).as<bool>());  // nothing published yet
    deliver(12);
    EXPECT_TRUE(call(full()).at(Value("ready")).as<bool>());
    loopback_->advanceClock(269'000'000 - 20'000'000);  // the last publication was 20 ms ago
    EXPECT_TRUE(call(full()).at(Value("ready")).as<bool>());
    loopback_->advanceClock(2'000'000);
    const ValueMap stale = call(full());
    EXPECT_FALSE(stale.at(Value("ready")).as<bool>());
    EXPECT_EQ(stale.at(Value("strongest")).as<std::int32_t>(), direction::kNone);
    EXPECT_EQ(stale.at(Value("outputChannels")).as<std::int32_t>(), 8);  // read live
    EXPECT_EQ(stale.count(Value("leftSpectrum")), 0u);
    EXPECT_FALSE(surface_->visible);  // no fresh audio: the overlay hides
}

TEST_F(GameRadarTest, OverlayFollowsTheGameWindowCornerAndOpacity) {
    call(full());
    deliver(12);
    struct Case {
        Value corner;
        Value opacity;
        ScreenRect rect;
        std::uint8_t alpha;
    };
    for (const Case& c : {Case{std::int32_t{3}, 0.82, {18, 892, 270, 1062}, 209},
                          Case{std::int32_t{7}, 0.1, {18, 892, 270, 1062}, 64},
                          Case{std::int32_t{-2}, std::int32_t{1}, {1650, 18, 1902, 188}, 209},
                          Case{std::int64_t{1}, 1.0, {1650, 18, 1902, 188}, 255}}) {
        ValueMap arguments = full();
        arguments[Value("corner")] = c.corner;
        arguments[Value("opacity")] = c.opacity;
        call(arguments);
        EXPECT_TRUE(surface_->visible);
        EXPECT_EQ(surface_->rect, c.rect);
        EXPECT_EQ(surface_->alpha, c.alpha);
    }
}

TEST_F(GameRadarTest, HostWindowInFrontKeepsTheGameButHidesTheOverlay) {
    call(full());
    deliver(12);
    call(full());  // a fresh snapshot now: the overlay shows
    EXPECT_TRUE(surface_->visible);
    query_.setForeground(kHostWindow);
    const ValueMap reply = call(full());
    EXPECT_EQ(reply.at(Value("game")).as<std::string>(), "Counter-Strike 2");
    EXPECT_FALSE(surface_->visible);
    EXPECT_EQ(loopback_->log().starts, 1u);  // the same capture goes on

    query_.setForeground(kOtherWindow);
    EXPECT_TRUE(call(full()).empty());
}

TEST_F(GameRadarTest, WithoutSpectrumTheHistoryIsKeptOnlyWhileTheOverlayIsShown) {
    struct Case {
        const char* name;
        bool overlay;
        platform::WindowHandle front;
        bool shown;
    };
    for (const Case& c : {Case{"overlay over the game", true, kGameWindow, true},
                          Case{"overlay off", false, kGameWindow, false},
                          Case{"host window in front", true, kHostWindow, false}}) {
        SCOPED_TRACE(c.name);
        makeRadar(loudGame());
        call(full(c.overlay, true, false));  // the game in front: its capture starts
        query_.setForeground(c.front);
        call(full(c.overlay, true, false));
        deliver(10);  // 100 ms of sound; the last wake-up publishes
        // The snapshot just published has a spectrum only if the history was kept all along.
        const ValueMap reply = call(full(c.overlay, true, true));
        EXPECT_TRUE(reply.at(Value("ready")).as<bool>());
        EXPECT_EQ(surface_->visible, c.shown);
        EXPECT_EQ(reply.count(Value("leftSpectrum")), c.shown ? 1u : 0u);
    }
}

TEST_F(GameRadarTest, FailedStaysUntilTheGameChangesOrTheRadarIsSwitchedOffAndOn) {
    struct Case {
        const char* name;
        std::function<ValueMap()> moveOn;
        std::string game;
        std::uint32_t processId;
    };
    const Case cases[] = {
        {"switched off and on",
         [this] {
             EXPECT_TRUE(call(ValueMap{{Value("enabled"), Value(false)}}).empty());
             return call(full());
         },
         "Counter-Strike 2", kGamePid},
        {"another game",
         [this] {
             query_.setForeground(kOtherGameWindow);
             return call(full());
         },
         "Dota 2", kOtherGamePid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first activation is refused; a later capture runs.
        FakeLoopbackScript script = loudGame();
        platform::FakeActivationScript refusedCall;
        refusedCall.activateResult = kDeviceInvalidated;
        script.activations = {refusedCall};
        makeRadar(script);

        ValueMap reply = call(full());
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (!reply.at(Value("failed")).as<bool>() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(1ms);
            reply = call(full());
        }
        ASSERT_TRUE(reply.at(Value("failed")).as<bool>());
        EXPECT_FALSE(reply.at(Value("ready")).as<bool>());
        const std::string error = "Cannot activate the game capture (0x88890004)";
        EXPECT_EQ(reply.at(Value("error")).as<std::string>(), error);

        // Later polls, with the host's window in front or the game again, keep the failure and
        // do not try again.
        for (const platform::WindowHandle front : {kHostWindow, kGameWindow}) {
            query_.setForeground(front);
            reply = call(full());
            EXPECT_TRUE(reply.at(Value("failed")).as<bool>());
            EXPECT_EQ(reply.at(Value("error")).as<std::string>(), error);
        }
        EXPECT_EQ(loopback_->log().activatedProcesses.size(), 1u);

        reply = c.moveOn();
        EXPECT_EQ(reply.at(Value("game")).as<std::string>(), c.game);
        EXPECT_FALSE(reply.at(Value("failed")).as<bool>());
        EXPECT_EQ(reply.at(Value("error")).as<std::string>(), "");
        deliver(0);  // the new capture runs and waits for its first stream event
        EXPECT_EQ(loopback_->log().activatedProcesses,
                  (std::vector<std::uint32_t>{kGamePid, c.processId}));
    }
}

TEST_F(GameRadarTest, WithoutAStopEventTheRadarStaysOffAndTheSoundGoesOn) {
    FakeLoopbackScript script = loudGame();
    script.stopEventFails = true;
    platform::FakeAudioSystem audio;
    platform::FakeEndpointScript speakers;
    speakers.id = u"speakers";
    audio.addEndpoint(speakers);
    audio.setDefaultForAllRoles(platform::DataFlow::Render, u"speakers");

    InProcessMessenger messenger;
    SoundController controller(messenger, std::make_unique<platform::FakeAudioSystem>(audio),
                               makePlatform(script), kHostWindow);
    MethodChannel channel(messenger, std::string(kSoundChannelName));

    const ValueMap reply = channel.invoke("gameRadar", full()).as<ValueMap>();
    EXPECT_EQ(reply.at(Value("game")).as<std::string>(), "Counter-Strike 2");
    EXPECT_FALSE(reply.at(Value("ready")).as<bool>());
    EXPECT_FALSE(reply.at(Value("failed")).as<bool>());
    EXPECT_EQ(reply.at(Value("error")).as<std::string>(), "");
    EXPECT_EQ(loopback_->log().enters, 0u);  // no capture thread
    EXPECT_TRUE(loopback_->log().activatedProcesses.empty());

    channel.invoke("start", ValueMap{{Value("demo"), Value(true)}});
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (audio.clients(u"speakers").empty() ||
           audio.clients(u"speakers").back().renderedFrames == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the demo never played";
        std::this_thread::sleep_for(1ms);
    }
    const ValueMap status = channel.invoke("status").as<ValueMap>();
    EXPECT_TRUE(status.at(Value("active")).as<bool>());
    EXPECT_EQ(status.at(Value("error")).as<std::string>(), "");
}

TEST_F(GameRadarTest, DestroyingTheRadarDestroysTheOverlayAndStopsTheCapture) {
    call(full());
    deliver(12);
    radar_.reset();
    EXPECT_TRUE(surface_->destroyed);
    EXPECT_EQ(loopback_->log().leaves, 1u);
}

}  // namespace
}  // namespace sound
