// The radar capture on the live sound server: this process plays 12-channel pink-ish noise into a
// 7.1.4 sink and captures its own audio with the platform's process loopback, as the radar does
// for a game. Reports the process's CPU use while the capture runs (the capture thread plus the
// sound library's thread; playback costs are measured alone first and subtracted) and the time
// from a step-like burst written into the stream to the first 115 ms poll that shows it.
//
// Usage: radar_capture SINK_ID [seconds]   (SINK_ID: a 12-channel playback device, e.g.
// sink:qv_radar_bench after `pactl load-module module-null-sink sink_name=qv_radar_bench
// channels=12
// channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right,top-front-left,top-front-right,top-rear-left,top-rear-right`)
#include "host/radar/radar_capture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/base/text.h"
#include "host/platform/audio_system.h"
#include "host/platform/process_loopback.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void check(sound::HResult hr, const char* step) {
    if (sound::failed(hr)) throw std::runtime_error(sound::resultMessage(step, hr));
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Plays 12-channel float frames into the sink; quiet noise, or a loud burst on side left.
class Player {
  public:
    explicit Player(const std::string& sinkId) {
        auto system = sound::platform::createAudioSystem();
        check(system->createEnumerator(enumerator_), "enumerator");
        std::unique_ptr<sound::platform::Endpoint> endpoint;
        check(enumerator_->endpoint(sound::toUtf16(sinkId), endpoint), "open sink");
        check(endpoint->activateAudioClient(client_), "activate");
        sound::SourceFormat format{44100, 12, 32, true, 0x2D63F};
        check(client_->initialise(sound::platform::kStreamFlagAutoConvertPcm, 500000, 0,
                                  sound::renderFormatFor(format)),
              "initialise");
        check(client_->bufferSize(bufferFrames_), "buffer size");
        check(client_->renderService(render_), "render");
        check(client_->start(), "start");
        system_ = std::move(system);
    }

    // Tops the buffer up; returns the time the first burst frame will play when `burst` starts now.
    std::optional<Clock::time_point> feed(bool burst) {
        std::uint32_t padding = 0;
        check(client_->currentPadding(padding), "padding");
        const std::uint32_t free = bufferFrames_ - std::min(padding, bufferFrames_);
        if (free == 0) return std::nullopt;
        std::uint8_t* data = nullptr;
        check(render_->getBuffer(free, data), "buffer");
        auto* samples = reinterpret_cast<float*>(data);
        for (std::uint32_t i = 0; i < free * 12; ++i)
            samples[i] = noise_(random_);
        if (burst) {
            for (std::uint32_t i = 0; i < free; ++i)
                samples[i * 12 + 6] = (i / 20) % 2 ? 0.6f : -0.6f;
        }
        check(render_->releaseBuffer(free, 0), "release");
        return Clock::now() + std::chrono::microseconds(std::int64_t{padding} * 1000000 / 44100);
    }

  private:
    std::unique_ptr<sound::platform::AudioSystem> system_;
    std::unique_ptr<sound::platform::DeviceEnumerator> enumerator_;
    std::unique_ptr<sound::platform::AudioClient> client_;
    std::unique_ptr<sound::platform::RenderService> render_;
    std::uint32_t bufferFrames_ = 0;
    std::mt19937 random_{3};
    std::uniform_real_distribution<float> noise_{-0.01f, 0.01f};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: radar_capture SINK_ID [seconds]\n");
        return 1;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    try {
        Player player(argv[1]);
        // Playback alone first, to subtract its cost.
        const double playStart = cpuSeconds();
        const auto playUntil = Clock::now() + std::chrono::seconds(seconds / 3);
        while (Clock::now() < playUntil) {
            player.feed(false);
            std::this_thread::sleep_for(10ms);
        }
        const double playOnly = (cpuSeconds() - playStart) / (seconds / 3);

        sound::RadarCapture capture(sound::platform::createProcessLoopback());
        capture.start(static_cast<std::uint32_t>(getpid()), 2);
        const double start = cpuSeconds();
        const auto wall = Clock::now();
        std::vector<double> delays;
        auto nextBurst = Clock::now() + 1s;
        Clock::time_point burstPlays{};
        bool burstPending = false;  // a burst was written and has not been seen yet
        auto nextPoll = Clock::now();
        while (Clock::now() < wall + std::chrono::seconds(seconds)) {
            const bool inBurst = burstPending && Clock::now() < burstPlays + 150ms;
            const bool startBurst = !burstPending && Clock::now() >= nextBurst;
            if (auto plays = player.feed(startBurst || inBurst); plays && startBurst) {
                burstPlays = *plays;
                burstPending = true;
            }
            if (Clock::now() >= nextPoll) {
                nextPoll += 115ms;
                const sound::RadarReading reading = capture.read();
                if (burstPending && reading.snapshot.result.directions[6] > 0.2f) {
                    delays.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - burstPlays)
                            .count());
                    burstPending = false;
                    nextBurst = Clock::now() + 1500ms;  // let the level decay before the next
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - wall).count();
        const double withCapture = (cpuSeconds() - start) / elapsed;
        const sound::RadarReading reading = capture.read();
        capture.stop();
        if (reading.failed) throw std::runtime_error("the capture failed");
        std::sort(delays.begin(), delays.end());
        std::printf("capture CPU: %.2f %% of one core (process %.2f %%, playback alone %.2f %%)\n",
                    100 * (withCapture - playOnly), 100 * withCapture, 100 * playOnly);
        if (!delays.empty()) {
            std::printf(
                "burst to first poll showing it: median %.0f ms, min %.0f, max %.0f (%zu bursts)\n",
                delays[delays.size() / 2], delays.front(), delays.back(), delays.size());
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
