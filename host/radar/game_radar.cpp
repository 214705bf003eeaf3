#include "host/radar/game_radar.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/channel/arguments.h"

namespace sound {

namespace {

// A snapshot older than this is stale: the reply is not ready and carries the empty state.
constexpr std::int64_t kFreshNanoseconds = 270'000'000;  // 270 ms
constexpr double kDefaultOpacity = 0.82;

// The empty state a stale snapshot reads as: nothing heard, every spectrum value -72 dB.
RadarSnapshot staleSnapshot() {
    RadarSnapshot snapshot;
    snapshot.spectrum.left.fill(-72.0);
    snapshot.spectrum.right.fill(-72.0);
    snapshot.spectrum.levels.fill(-72.0);
    return snapshot;
}

template <typename Array>
Value doubles(const Array& values) {
    ValueList list;
    for (const auto v : values)
        list.emplace_back(static_cast<double>(v));
    return list;
}

}  // namespace

GameRadar::GameRadar(GameRadarPlatform platform) : platform_(std::move(platform)) {
    if (platform_.loopback) capture_ = std::make_unique<RadarCapture>(platform_.loopback);
    if (platform_.foreground && platform_.overlay) {
        overlay_ =
            std::make_unique<RadarOverlay>(*platform_.foreground, std::move(platform_.overlay));
    }
}

GameRadar::~GameRadar() {
    destroyOverlay();
    stopCapture();
}

void GameRadar::destroyOverlay() {
    if (overlay_) overlay_->destroy();
}

void GameRadar::stopCapture() {
    if (capture_) capture_->stop();
}

ValueMap GameRadar::handle(platform::WindowHandle hostWindow, const ValueMap& arguments) {
    const bool enabled = argBool(arguments, "enabled", false);
    const GameMatch match =
        platform_.foreground
            ? trackForegroundGame(tracking_, *platform_.foreground, enabled, hostWindow)
            : GameMatch{};
    if (!match.found) {
        if (capture_ && capture_->runningProcessId() != 0) capture_->stop();
        if (overlay_) overlay_->hide();
        return {};
    }

    const bool overlayWanted =
        tracking_.lastForeground == match.window && argBool(arguments, "overlay", false);
    const bool detail = argBool(arguments, "detail", true);
    const bool spectrumWanted = detail && argBool(arguments, "spectrum", true);

    RadarReading reading;
    bool fresh = false;
    if (capture_) {
        capture_->setWanted(overlayWanted || spectrumWanted);
        if (capture_->runningProcessId() != match.processId) {
            capture_->start(match.processId, match.gameId);
        }
        reading = capture_->read();
        // A snapshot never published (timestamp 0) is never fresh, whatever the clock reads.
        fresh =
            reading.snapshot.timestamp != 0 &&
            platform_.loopback->nowNanoseconds() - reading.snapshot.timestamp < kFreshNanoseconds;
    }
    if (!fresh) reading.snapshot = staleSnapshot();
    const RadarSnapshot& snapshot = reading.snapshot;

    if (overlay_) {
        if (overlayWanted && fresh) {
            double opacity = argDouble(arguments, "opacity", kDefaultOpacity);
            if (!std::isfinite(opacity)) opacity = kDefaultOpacity;
            const std::int32_t corner = std::clamp(argInt(arguments, "corner", 0), 0, 3);
            overlay_->update(match, snapshot, corner, opacity);
        } else {
            overlay_->hide();
        }
    }

    ValueMap reply;
    reply[Value("game")] = match.displayName;
    reply[Value("ready")] = fresh;
    if (detail) {
        const RadarResult& r = snapshot.result;
        reply[Value("failed")] = reading.failed;
        reply[Value("surround")] = r.surround;
        reply[Value("outputChannels")] = capture_ ? capture_->outputChannels() : 0;
        reply[Value("height")] = r.height;
        reply[Value("upperLevel")] = static_cast<double>(r.upperLevel);
        reply[Value("strongestAbove")] = r.strongestAbove;
        reply[Value("stepAbove")] = r.stepAbove;
        reply[Value("directions")] = doubles(r.directions);
        reply[Value("strongest")] = r.strongest;
        reply[Value("step")] = r.step;
        reply[Value("confidence")] = static_cast<double>(r.confidence);
    }
    if (spectrumWanted && snapshot.spectrumValid) {
        reply[Value("leftSpectrum")] = doubles(snapshot.spectrum.left);
        reply[Value("rightSpectrum")] = doubles(snapshot.spectrum.right);
        reply[Value("stereoLevels")] = doubles(snapshot.spectrum.levels);
    }
    return reply;
}

}  // namespace sound
