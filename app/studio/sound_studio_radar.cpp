// SoundStudio: the game radar's poll loop and its Windows pages.

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/core/call_limits.h"
#include "app/core/channel_values.h"
#include "app/studio/sound_studio.h"

namespace quorvane {

using namespace std::chrono_literals;

namespace {

// The next poll follows this soon while a game is seen, and backs off to this otherwise.
constexpr auto kGamePollDelay = 115ms;
constexpr auto kIdlePollDelay = 520ms;

}  // namespace

void SoundStudio::viewGameAudio(bool detail, bool spectrum) {
    gameDetail_ = detail;
    gameSpectrum_ = spectrum;
    scheduleGameRadar();
}

void SoundStudio::configureGameRadar(std::optional<bool> overlay, std::optional<int> corner,
                                     std::optional<double> opacity) {
    if (overlay) settings_.gameOverlay = *overlay;
    if (corner) settings_.gameCorner = std::clamp(*corner, 0, kMaxGameCorner);
    if (opacity && std::isfinite(*opacity))
        settings_.gameOpacity = std::clamp(*opacity, kMinGameOpacity, kMaxGameOpacity);
    scheduleGameRadar();
    changed();
}

void SoundStudio::scheduleGameRadar() {
    // The overlay needs the radar even while the window is hidden; the views only while visible.
    const bool wanted = !disposed_ && (settings_.gameOverlay || (gameDetail_ && visible_));
    if (wanted == radarPolling_) return;
    radarPolling_ = wanted;
    ++radarGeneration_;
    radarPollTimer_.reset();
    if (wanted) {
        readGameRadar();
        return;
    }
    if (!disposed_) gameFrame_.set(std::nullopt);
    // Sent after disposal too: the host would otherwise keep capturing the game.
    channel_.invokeIgnoringReply("gameRadar", values::arguments({{"enabled", false}}));
}

QCoro::Task<> SoundStudio::readGameRadar() {
    if (radarBusy_ || !radarPolling_ || disposed_) co_return;
    radarBusy_ = true;
    const int generation = radarGeneration_;
    QPointer<SoundStudio> self(this);
    const sound::Value pollArguments =
        values::arguments({{"enabled", true},
                           {"overlay", settings_.gameOverlay},
                           {"detail", gameDetail_ && visible_},
                           {"spectrum", gameSpectrum_},
                           {"corner", static_cast<std::int32_t>(settings_.gameCorner)},
                           {"opacity", static_cast<double>(settings_.gameOpacity)}});
    std::optional<sound::Value> reply;
    try {
        reply = co_await channel_.invoke("gameRadar", pollArguments, calls::kRadarTimeout);
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    radarBusy_ = false;
    if (disposed_) co_return;
    if (generation != radarGeneration_) {
        // The loop was switched off (or off and on) meanwhile: this reply belongs to the past.
        if (radarPolling_) pollGameRadarAfter(kIdlePollDelay);
        co_return;
    }

    bool seen = false;
    if (!reply) {
        gameFrame_.set(std::nullopt);
    } else {
        seen = values::text(values::field(*reply, "game")).has_value();
        if (visible_ && gameDetail_) {
            gameFrame_.set(seen ? GameSoundFrame::fromStatus(*reply) : std::nullopt);
        } else {
            gameFrame_.set(std::nullopt);
        }
    }
    if (radarPolling_) pollGameRadarAfter(seen ? kGamePollDelay : kIdlePollDelay);
}

void SoundStudio::pollGameRadarAfter(std::chrono::milliseconds delay) {
    radarPollTimer_ = timers_.start(delay, TimerSource::Repeat::kOnce, [this] { readGameRadar(); });
}

QCoro::Task<> SoundStudio::openRadarSoundSettings(bool mixer) {
    QPointer<SoundStudio> self(this);
    bool opened = false;
    try {
        const sound::Value reply =
            co_await channel_.invoke(mixer ? "windowsGameMixer" : "windowsSpeakerSetup",
                                     calls::kNoArguments, calls::kHostTimeout);
        opened = values::isTrue(&reply);
    } catch (const std::exception&) {
    }
    if (!self || disposed_ || opened) co_return;
    co_await openSoundSettings();
}

}  // namespace quorvane
