#include "host/radar/game_radar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace sound {

namespace {

// A snapshot older than this is stale: the reply is not ready and carries the empty state.
constexpr std::int64_t kFreshNanoseconds = 270'000'000;  // 270 ms

// The empty state a stale snapshot reads as: nothing heard, every spectrum value -72 dB.
RadarSnapshot staleSnapshot() {
    RadarSnapshot snapshot;
    snapshot.spectrum.left.fill(-72.0);
    snapshot.spectrum.right.fill(-72.0);
    snapshot.spectrum.levels.fill(-72.0);
    return snapshot;
}

}  // namespace

GameRadar::GameRadar(GameRadarPlatform platform) : platform_(std::move(platform)) {
    if (platform_.loopback) {
        try {
            capture_ = std::make_unique<RadarCapture>(platform_.loopback);
        } catch (const std::exception&) {
            // Without its stop event the radar only stays off; the rest of the host goes on.
        }
    }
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

RadarReply GameRadar::handle(platform::WindowHandle hostWindow, const RadarRequest& request) {
    const bool enabled = request.enabled;
    const GameMatch match =
        platform_.foreground
            ? trackForegroundGame(tracking_, *platform_.foreground, enabled, hostWindow)
            : GameMatch{};
    if (!match.found) {
        if (capture_ && capture_->runningProcessId() != 0) capture_->stop();
        if (overlay_) overlay_->hide();
        return {};
    }

    const bool overlayWanted = tracking_.lastForeground == match.window && request.overlay;
    const bool detail = request.detail;
    const bool spectrumWanted = detail && request.spectrum;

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
            const double opacity =
                std::isfinite(request.opacity) ? request.opacity : kOverlayDefaultOpacity;
            const std::int32_t corner = std::clamp(request.corner, 0, 3);
            overlay_->update(match, snapshot, corner, opacity);
        } else {
            overlay_->hide();
        }
    }

    RadarReply reply;
    reply.game = match.displayName;
    reply.ready = fresh;
    if (detail) {
        reply.detail = true;
        reply.failed = reading.failed;
        reply.error = reading.error;
        reply.outputChannels = capture_ ? capture_->outputChannels() : 0;
        reply.result = snapshot.result;
    }
    if (spectrumWanted && snapshot.spectrumValid) reply.spectrum = snapshot.spectrum;
    return reply;
}

}  // namespace sound
