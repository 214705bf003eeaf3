// The radar capture on the live sound server, beside the server's own recorder: this process plays
// 12-channel pink-ish noise into a 7.1.4 sink and, in rounds of three windows of the same length,
//   alone     only plays (the baseline of this process and of the server);
//   capture   also captures its own audio with the platform's process loopback, as the radar does
//             for a game: this process's extra CPU (the capture thread and the sound library's
//             work for it) plus the server's extra;
//   parec     `parec` records the same stream from the same monitor in the capture's format and
//             fragment size (12 channels, 32-bit float, 44100 Hz, 10 ms): parec's CPU plus the
//             server's extra.
// CPU times come from /proc (user + system ticks); the server is found by the pid file beside its
// socket (scripts/start-sound-server's layout). Prints every round, the medians and the ratio, the
// load average, and the time from a step-like burst written into the stream to the first 115 ms
// poll that shows it.
//
// Usage: radar_capture SINK_ID [seconds] [rounds]   (default 20 s, 3 rounds; SINK_ID: a 12-channel
// playback device, e.g. sink:qv_radar_bench after `pactl load-module module-null-sink
// sink_name=qv_radar_bench channels=12
// channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right,top-front-left,top-front-right,top-rear-left,top-rear-right`)
#include "host/radar/radar_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/base/text.h"
#include "host/platform/audio_system.h"
#include "host/platform/process_loopback.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kChannelMap =
    "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right,"
    "top-front-left,top-front-right,top-rear-left,top-rear-right";
constexpr auto kSettle = 1s;  // a capture or recorder runs this long before its window opens

void check(sound::HResult hr, const char* step) {
    if (sound::failed(hr)) throw std::runtime_error(sound::resultMessage(step, hr));
}

// User + system clock ticks of a process from /proc/PID/stat.
long long processTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) throw std::runtime_error("cannot read /proc stat");
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int n = 3; fields >> field; ++n) {
        if (n == 14) utime = std::stoll(field);
        if (n == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// The sound server's process: the pid file beside its socket.
pid_t serverProcess() {
    const char* server = std::getenv("PULSE_SERVER");
    std::string socket = server != nullptr ? server : "";
    if (socket.rfind("unix:", 0) == 0) socket.erase(0, 5);
    std::ifstream file(socket.substr(0, socket.rfind('/') + 1) + "pid");
    pid_t pid = 0;
    if (socket.empty() || !(file >> pid)) {
        throw std::runtime_error("no pid file beside PULSE_SERVER; use scripts/start-sound-server");
    }
    return pid;
}

// The server's index of this process's playback stream, from `pactl list sink-inputs`.
std::string ownSinkInput() {
    FILE* pipe = popen("pactl list sink-inputs", "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run pactl");
    const std::string ownId = "application.process.id = \"" + std::to_string(getpid()) + "\"";
    std::string index, found;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        const std::string line(buffer);
        if (const auto at = line.find("Sink Input #"); at != std::string::npos) {
            index = line.substr(at + 12);
            index.erase(index.find_last_not_of(" \n") + 1);
        }
        if (line.find(ownId) != std::string::npos && found.empty()) found = index;
    }
    pclose(pipe);
    if (found.empty()) throw std::runtime_error("pactl does not list this process's stream");
    return found;
}

// `parec` on one sink-input of a sink's monitor, writing to /dev/null.
class Recorder {
  public:
    Recorder(const std::string& monitor, const std::string& sinkInput) {
        std::vector<std::string> words = {"parec",
                                          "--monitor-stream=" + sinkInput,
                                          "-d",
                                          monitor,
                                          "--raw",
                                          "--format=float32le",
                                          "--rate=44100",
                                          "--channels=12",
                                          "--channel-map=" + std::string(kChannelMap),
                                          "--latency-msec=10"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start parec");
    }
    ~Recorder() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    pid_t pid() const noexcept { return pid_; }

  private:
    pid_t pid_ = 0;
};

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

// Ticks spent by this process, the server and (when given) a recorder over one window.
struct Window {
    long long own = 0, server = 0, recorder = 0;
};

// Bursts on side left, every 1.5 s once the last one was seen, timed to the first poll showing it.
class BurstClock {
  public:
    // A new capture: the next burst in a second, none pending.
    void restart() {
        next_ = Clock::now() + 1s;
        pending_ = false;
    }
    bool startsNow() const { return !pending_ && Clock::now() >= next_; }
    bool inBurst() const { return pending_ && Clock::now() < plays_ + 150ms; }
    void started(Clock::time_point plays) {
        plays_ = plays;
        pending_ = true;
    }
    void poll(const sound::RadarReading& reading, std::vector<double>& delays) {
        if (!pending_ || reading.snapshot.result.directions[6] <= 0.2f) return;
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - plays_).count());
        pending_ = false;
        next_ = Clock::now() + 1500ms;  // let the level decay before the next
    }

  private:
    Clock::time_point next_ = Clock::now() + 1s;
    Clock::time_point plays_{};
    bool pending_ = false;  // a burst was written and has not been seen yet
};

// Feeds the player for `length`, polling the capture (when given) every 115 ms as the app does.
void play(Player& player, Clock::duration length, sound::RadarCapture* capture, BurstClock& bursts,
          std::vector<double>& delays) {
    const auto until = Clock::now() + length;
    auto nextPoll = Clock::now();
    while (Clock::now() < until) {
        const bool startBurst = capture != nullptr && bursts.startsNow();
        if (auto plays = player.feed(startBurst || (capture != nullptr && bursts.inBurst()));
            plays && startBurst)
            bursts.started(*plays);
        if (capture != nullptr && Clock::now() >= nextPoll) {
            nextPoll += 115ms;
            bursts.poll(capture->read(), delays);
        }
        std::this_thread::sleep_for(5ms);
    }
}

// One measured window: plays for `length` and returns the ticks each process spent.
Window measure(Player& player, Clock::duration length, pid_t server, pid_t recorder,
               sound::RadarCapture* capture, BurstClock& bursts, std::vector<double>& delays) {
    const long long own0 = processTicks(getpid()), server0 = processTicks(server);
    const long long recorder0 = recorder != 0 ? processTicks(recorder) : 0;
    play(player, length, capture, bursts, delays);
    Window window;
    window.own = processTicks(getpid()) - own0;
    window.server = processTicks(server) - server0;
    window.recorder = recorder != 0 ? processTicks(recorder) - recorder0 : 0;
    return window;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: radar_capture SINK_ID [seconds] [rounds]\n");
        return 1;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    try {
        const std::string sinkId = argv[1];
        if (sinkId.rfind("sink:", 0) != 0) throw std::runtime_error("SINK_ID must be sink:NAME");
        const std::string monitor = sinkId.substr(5) + ".monitor";
        const pid_t server = serverProcess();
        const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        const auto percent = [&](long long ticks) { return 100.0 * ticks * tick / seconds; };
        const auto window = std::chrono::seconds(seconds);

        Player player(argv[1]);
        BurstClock bursts;
        std::vector<double> delays;
        play(player, kSettle, nullptr, bursts, delays);
        const std::string sinkInput = ownSinkInput();

        std::vector<double> captureCosts, parecCosts, ratios;
        bool failedCapture = false;
        for (int round = 1; round <= rounds; ++round) {
            const Window alone = measure(player, window, server, 0, nullptr, bursts, delays);

            Window captured;
            {
                sound::RadarCapture capture(sound::platform::createProcessLoopback());
                capture.start(static_cast<std::uint32_t>(getpid()), 2);
                bursts.restart();
                play(player, kSettle, &capture, bursts, delays);
                captured = measure(player, window, server, 0, &capture, bursts, delays);
                failedCapture = failedCapture || capture.read().failed;
            }

            Window recorded;
            {
                Recorder recorder(monitor, sinkInput);
                play(player, kSettle, nullptr, bursts, delays);
                recorded = measure(player, window, server, recorder.pid(), nullptr, bursts, delays);
            }

            const double capture =
                percent(captured.own - alone.own) + percent(captured.server - alone.server);
            const double parec =
                percent(recorded.recorder) + percent(recorded.server - alone.server);
            captureCosts.push_back(capture);
            parecCosts.push_back(parec);
            if (parec > 0) ratios.push_back(capture / parec);
            std::printf(
                "round %d: capture %.2f %% (process extra %.2f %%, server extra %.2f %%); "
                "parec %.2f %% (parec %.2f %%, server extra %.2f %%); alone: process %.2f %%, "
                "server %.2f %%\n",
                round, capture, percent(captured.own - alone.own),
                percent(captured.server - alone.server), parec, percent(recorded.recorder),
                percent(recorded.server - alone.server), percent(alone.own), percent(alone.server));
            std::fflush(stdout);
        }
        if (failedCapture) throw std::runtime_error("the capture failed");
        std::printf("median of %d rounds of %d s: capture %.2f %% of one core, parec %.2f %%",
                    rounds, seconds, median(captureCosts), median(parecCosts));
        if (!ratios.empty()) std::printf(", capture / parec %.2f", median(ratios));
        std::printf("\n");
        if (!delays.empty()) {
            std::sort(delays.begin(), delays.end());
            std::printf(
                "burst to first poll showing it: median %.0f ms, min %.0f, max %.0f (%zu bursts)\n",
                delays[delays.size() / 2], delays.front(), delays.back(), delays.size());
        }
        std::ifstream load("/proc/loadavg");
        std::string one, five, fifteen;
        load >> one >> five >> fifteen;
        std::printf("load average: %s %s %s\n", one.c_str(), five.c_str(), fifteen.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
