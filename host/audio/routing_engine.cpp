#include "host/audio/routing_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/audio/device_catalogue.h"
#include "host/base/errors.h"
#include "host/base/formats.h"
#include "host/base/wav_source.h"
#include "host/dsp/packet_processor.h"
#include "host/dsp/processing_chain.h"
#include "host/dsp/spectrum.h"

namespace sound {
namespace {

constexpr std::int64_t kBufferDuration = 500000;  // 50 ms in 100 ns units, both device buffers
constexpr auto kPassInterval = std::chrono::milliseconds(6);  // pacing of one loop pass
constexpr float kPeakDecay = 0.96f;                           // running peak kept per loop pass
constexpr float kMinimumLimiterGain = 1e-5f;   // -100 dB: floor of the reduction meter
constexpr std::uint32_t kRingDivisor = 4;      // rate / 4 frames: a ring of at least 250 ms
constexpr std::uint32_t kPrerollDivisor = 40;  // rate / 40 frames: 25 ms before an input plays

std::u16string endpointId(platform::Endpoint& endpoint) {
    std::u16string id;
    checkHr(endpoint.id(id), "Cannot read the device ID");
    return id;
}

void storeError(AudioEngine& engine, const char* message) noexcept {
    try {
        std::lock_guard lock(engine.settingsLock);
        engine.error = message;
    } catch (...) {
        // Without the lock or memory the message is lost; active still clears.
    }
}

// Where a run's audio comes from.
enum class RunSource { Input, Demo, File };

// What one run opened, in the order it opens them; released in the reverse order.
struct RunDevices {
    RunSource source = RunSource::Demo;
    std::unique_ptr<platform::DeviceEnumerator> enumerator;
    std::unique_ptr<platform::Endpoint> output;
    SourceFormat format;  // the demo's until an input or a file sets it: 48 kHz stereo float
    std::unique_ptr<platform::AudioClient> inputClient;
    std::unique_ptr<platform::CaptureService> capture;
    std::optional<WavSource> wav;
    std::unique_ptr<platform::AudioClient> outputClient;
    std::unique_ptr<platform::RenderService> render;
    std::uint32_t bufferFrames = 0;  // the output's buffer, frames
};

// Opens the input endpoint and its capture stream in the input's own mix format. A playback
// endpoint is heard through loopback; a microphone is captured directly.
void openInput(RunDevices& run, const EngineRoute& route) {
    const auto input = openDevice(*run.enumerator, route.input, route.microphone);
    if (endpointId(*input) == endpointId(*run.output)) {
        throw SoundError("Choose a separate virtual input and physical output");
    }
    checkHr(input->activateAudioClient(run.inputClient), "Cannot prepare the input");
    WaveFormatHeader mix;
    checkHr(run.inputClient->mixFormat(mix), "Cannot read the input format");
    run.format = readWaveFormat(mix);
    const std::uint32_t flags = route.microphone ? 0 : platform::kStreamFlagLoopback;
    checkHr(run.inputClient->initialise(flags, kBufferDuration, 0, mix),
            "Cannot capture the selected input");
    checkHr(run.inputClient->captureService(run.capture), "Cannot read the selected input");
}

// Opens the output stream in float at the source's rate and channels; the system converts it to
// the device's own format and rate.
void openOutput(RunDevices& run) {
    checkHr(run.output->activateAudioClient(run.outputClient), "Cannot prepare the output");
    checkHr(run.outputClient->initialise(
                platform::kStreamFlagAutoConvertPcm | platform::kStreamFlagSrcDefaultQuality,
                kBufferDuration, 0, renderFormatFor(run.format)),
            "Cannot open the selected output");
    checkHr(run.outputClient->renderService(run.render), "Cannot write to the output");
    checkHr(run.outputClient->bufferSize(run.bufferFrames), "Cannot read output latency");
}

// Opens the run: the output endpoint, the source (an input, the demo or a file), then the output
// stream. Raises the failed step's message.
RunDevices openRun(platform::AudioSystem& system, const EngineRoute& route) {
    RunDevices run;
    run.enumerator = createEnumerator(system);
    run.output = openDevice(*run.enumerator, route.output, false);
    if (!route.input.empty()) {
        run.source = RunSource::Input;
        openInput(run, route);
    } else if (route.demo) {
        run.source = RunSource::Demo;
    } else {
        run.source = RunSource::File;
        run.wav.emplace(openWav(route.file));
        run.format = run.wav->format;
    }
    openOutput(run);
    return run;
}

// One run on the engine thread: the opened devices, the buffers sized once for them, and the
// steps of a loop pass. Nothing after the constructor allocates. The destructor stops what the
// run started and zeroes the meters, whether the run ends normally or by an error.
class EngineRun {
  public:
    EngineRun(AudioEngine& engine, platform::AudioSystem& system, const EngineRoute& route)
        : engine_(engine),
          devices_(openRun(system, route)),
          ring_(std::max(devices_.format.sampleRate / kRingDivisor, 2 * devices_.bufferFrames),
                devices_.format.channels),
          fileBuffer_(devices_.wav
                          ? std::size_t{devices_.bufferFrames} * devices_.format.bytesPerFrame()
                          : 0),
          outputFrames_(std::size_t{devices_.bufferFrames} * devices_.format.channels),
          chain_(devices_.format.sampleRate),
          processor_(engine, chain_, ring_, devices_.format),
          preroll_(devices_.format.sampleRate / kPrerollDivisor) {}

    ~EngineRun() {
        // Results are ignored: the streams are released right after, whatever they answer.
        if (devices_.inputClient) static_cast<void>(devices_.inputClient->stop());
        if (outputStarted_) static_cast<void>(devices_.outputClient->stop());
        engine_.peak = 0.0f;
        engine_.reduction = 0.0f;
    }

    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    // Starts capturing when the source is an input.
    void startInput() {
        if (devices_.source == RunSource::Input) {
            checkHr(devices_.inputClient->start(), "Cannot start the selected input");
        }
    }

    // One loop pass; false once a file has played out.
    bool pass() {
        drainInput();
        std::uint32_t padding = 0;
        checkHr(devices_.outputClient->currentPadding(padding),
                "Output disconnected or unavailable");
        const std::uint32_t free = devices_.bufferFrames - std::min(padding, devices_.bufferFrames);
        if (free > 0) fillFromSource(free);
        // A file run ends once its last frame has left the device.
        if (fileEnded_ && ring_.count() == 0 && padding == 0) return false;
        writeOutput(free);
        publishMeters();
        return true;
    }

  private:
    // Processes every captured packet waiting at the input (silent packets as silence).
    void drainInput() {
        if (!devices_.capture) return;
        platform::CaptureService& capture = *devices_.capture;
        std::uint32_t packetFrames = 0;
        checkHr(capture.nextPacketSize(packetFrames), "Input disconnected or unavailable");
        while (packetFrames != 0 && !engine_.stop) {
            const std::uint8_t* data = nullptr;
            std::uint32_t frames = 0;
            std::uint32_t flags = 0;
            checkHr(capture.getBuffer(data, frames, flags), "Cannot read the next input packet");
            if (frames > 0) {
                const bool silent = (flags & platform::kBufferFlagSilent) != 0;
                processPacket(processor_, silent ? nullptr : data, frames, false);
            }
            checkHr(capture.releaseBuffer(frames), "Cannot release the input packet");
            checkHr(capture.nextPacketSize(packetFrames), "Input disconnected or unavailable");
        }
    }

    // Makes up to `free` frames of the demo or reads them from the file; the file has ended once
    // it delivers fewer.
    void fillFromSource(std::uint32_t free) {
        if (devices_.source == RunSource::Demo) {
            processPacket(processor_, nullptr, free, true);
        } else if (devices_.wav && !fileEnded_) {
            const auto frames = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(devices_.wav->framesRemaining, free));
            if (frames > 0) {
                readWavFrames(*devices_.wav, frames, fileBuffer_.data());
                processPacket(processor_, fileBuffer_.data(), frames, false);
            }
            fileEnded_ = frames < free;
        }
    }

    // Moves queued frames into the output's free space and starts the output on its first write.
    // An input source first collects the preroll, so that capture jitter does not starve it.
    void writeOutput(std::uint32_t free) {
        const std::uint32_t writable = std::min(ring_.count(), free);
        const bool fromInput = devices_.source == RunSource::Input;
        if (writable == 0 || !(outputStarted_ || !fromInput || ring_.count() >= preroll_)) return;
        std::uint8_t* out = nullptr;
        checkHr(devices_.render->getBuffer(writable, out), "Cannot obtain the output buffer");
        ring_.read(outputFrames_.data(), writable);
        // Copied as bytes: the device buffer promises no float alignment.
        std::memcpy(out, outputFrames_.data(),
                    static_cast<std::size_t>(writable) * devices_.format.channels * sizeof(float));
        checkHr(devices_.render->releaseBuffer(writable, 0), "Cannot send data to the output");
        if (!outputStarted_) {
            checkHr(devices_.outputClient->start(), "Cannot start the output");
            outputStarted_ = true;
        }
    }

    // Publishes the peak and the limiter's reduction, then lets the running peak decay.
    void publishMeters() noexcept {
        engine_.peak = processor_.peak;
        // Subtracted from zero so that an idle limiter reads +0 dB rather than -0 dB.
        engine_.reduction =
            0.0f - 20.0f * std::log10(std::max(kMinimumLimiterGain, chain_.limiterGain));
        processor_.peak *= kPeakDecay;
    }

    AudioEngine& engine_;
    RunDevices devices_;
    SampleRing ring_;
    std::vector<std::uint8_t> fileBuffer_;  // one output buffer of file bytes
    std::vector<float> outputFrames_;       // one output buffer of float frames
    ProcessingChain chain_;
    PacketProcessor processor_;
    const std::uint32_t preroll_;  // frames an input collects before the output starts (25 ms)
    bool outputStarted_ = false;
    bool fileEnded_ = false;
};

}  // namespace

void startEngine(AudioEngine& engine, platform::AudioSystem& system, EngineRoute route) {
    stopEngine(engine);
    {
        std::lock_guard lock(engine.settingsLock);
        engine.error.clear();
    }
    engine.active = true;
    try {
        engine.engineThread = std::thread([&engine, &system, route = std::move(route)] {
            engineThreadMain(engine, system, route);
        });
    } catch (const std::system_error&) {
        // No thread will clear it.
        engine.active = false;
        throw SoundError("Cannot start the audio engine");
    }
}

void stopEngine(AudioEngine& engine) {
    // Joining itself would never return.
    if (engine.engineThread.joinable() &&
        engine.engineThread.get_id() == std::this_thread::get_id()) {
        throw SoundError("The audio engine cannot stop itself");
    }
    engine.stop = true;
    if (engine.engineThread.joinable()) {
        engine.engineThread.join();
        engine.engineThread = std::thread();
    }
    engine.stop = false;
    engine.peak = 0.0f;
    engine.reduction = 0.0f;
    engine.analysisReady = false;
}

void setAnalysisTap(AudioEngine& engine, bool detail) noexcept {
    engine.analysisEnabled = detail;
    if (!detail) engine.analysisReady = false;
}

EngineStatus buildStatus(AudioEngine& engine, bool detail) {
    setAnalysisTap(engine, detail);
    EngineStatus status;
    {
        std::lock_guard lock(engine.settingsLock);
        status.active = engine.active;
        status.peak = engine.peak;
        status.reduction = engine.reduction;
        status.error = engine.error;
    }
    if (detail && status.active && engine.analysisReady) {
        AnalysisSnapshot snapshot;
        {
            std::lock_guard lock(engine.analysisLock);
            snapshot = engine.snapshot;
        }
        status.spectrum = analyseSpectrum(snapshot);
    }
    return status;
}

void engineThreadMain(AudioEngine& engine, platform::AudioSystem& system,
                      const EngineRoute& route) noexcept {
    const HResult entered = system.enterThread();
    try {
        checkHr(entered, "Windows audio could not start");
        runEngine(engine, system, route);
    } catch (const std::exception& error) {
        storeError(engine, error.what());
    } catch (...) {
        storeError(engine, "The audio engine stopped unexpectedly");
    }
    if (!failed(entered)) system.leaveThread();
    engine.active = false;
}

void runEngine(AudioEngine& engine, platform::AudioSystem& system, const EngineRoute& route) {
    EngineRun run(engine, system, route);
    run.startInput();
    while (!engine.stop && run.pass()) {
        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() + kPassInterval));
    }
}

}  // namespace sound
