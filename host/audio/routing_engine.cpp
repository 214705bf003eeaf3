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

// Stops what the run started and zeroes the meters, whether the run ends normally or by an error.
class RunTeardown {
  public:
    RunTeardown(AudioEngine& engine, platform::AudioClient* input, platform::AudioClient& output,
                const bool& outputStarted) noexcept
        : engine_(engine), input_(input), output_(output), outputStarted_(outputStarted) {}
    ~RunTeardown() {
        // Results are ignored: the streams are released right after, whatever they answer.
        if (input_ != nullptr) static_cast<void>(input_->stop());
        if (outputStarted_) static_cast<void>(output_.stop());
        engine_.peak = 0.0f;
        engine_.reduction = 0.0f;
    }
    RunTeardown(const RunTeardown&) = delete;
    RunTeardown& operator=(const RunTeardown&) = delete;

  private:
    AudioEngine& engine_;
    platform::AudioClient* input_;
    platform::AudioClient& output_;
    const bool& outputStarted_;
};

void storeError(AudioEngine& engine, const char* message) noexcept {
    try {
        std::lock_guard lock(engine.settingsLock);
        engine.error = message;
    } catch (...) {
        // Without the lock or memory the message is lost; active still clears.
    }
}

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
    const auto enumerator = createEnumerator(system);
    const auto output = openDevice(*enumerator, route.output, false);

    const bool fromInput = !route.input.empty();
    const bool fromDemo = !fromInput && route.demo;
    SourceFormat format;  // the demo's: 48 kHz stereo float, mask 0
    std::unique_ptr<platform::AudioClient> inputClient;
    std::unique_ptr<platform::CaptureService> capture;
    std::optional<WavSource> wav;
    if (fromInput) {
        const auto input = openDevice(*enumerator, route.input, route.microphone);
        if (endpointId(*input) == endpointId(*output)) {
            throw SoundError("Choose a separate virtual input and physical output");
        }
        checkHr(input->activateAudioClient(inputClient), "Cannot prepare the input");
        WaveFormatHeader mix;
        checkHr(inputClient->mixFormat(mix), "Cannot read the input format");
        format = readWaveFormat(mix);
        // A playback endpoint is heard through loopback; a microphone is captured directly.
        const std::uint32_t flags = route.microphone ? 0 : platform::kStreamFlagLoopback;
        checkHr(inputClient->initialise(flags, kBufferDuration, 0, mix),
                "Cannot capture the selected input");
        checkHr(inputClient->captureService(capture), "Cannot read the selected input");
    } else if (!fromDemo) {
        wav.emplace(openWav(route.file));
        format = wav->format;
    }

    std::unique_ptr<platform::AudioClient> outputClient;
    checkHr(output->activateAudioClient(outputClient), "Cannot prepare the output");
    // The system converts the float stream to the device's own format and rate.
    checkHr(outputClient->initialise(
                platform::kStreamFlagAutoConvertPcm | platform::kStreamFlagSrcDefaultQuality,
                kBufferDuration, 0, renderFormatFor(format)),
            "Cannot open the selected output");
    std::unique_ptr<platform::RenderService> render;
    checkHr(outputClient->renderService(render), "Cannot write to the output");
    std::uint32_t bufferFrames = 0;
    checkHr(outputClient->bufferSize(bufferFrames), "Cannot read output latency");

    // Everything the loop touches is sized here; the loop allocates nothing.
    const std::uint32_t channels = format.channels;
    SampleRing ring(std::max(format.sampleRate / kRingDivisor, 2 * bufferFrames), channels);
    std::vector<std::uint8_t> fileBuffer(
        wav ? static_cast<std::size_t>(bufferFrames) * format.bytesPerFrame() : 0);
    std::vector<float> outputFrames(static_cast<std::size_t>(bufferFrames) * channels);
    ProcessingChain chain(format.sampleRate);
    PacketProcessor processor(engine, chain, ring, format);
    bool outputStarted = false;
    bool fileEnded = false;
    const std::uint32_t preroll = format.sampleRate / kPrerollDivisor;

    const RunTeardown teardown(engine, inputClient.get(), *outputClient, outputStarted);
    if (fromInput) checkHr(inputClient->start(), "Cannot start the selected input");

    while (!engine.stop) {
        if (capture) {
            std::uint32_t packetFrames = 0;
            checkHr(capture->nextPacketSize(packetFrames), "Input disconnected or unavailable");
            while (packetFrames != 0 && !engine.stop) {
                const std::uint8_t* data = nullptr;
                std::uint32_t frames = 0;
                std::uint32_t flags = 0;
                checkHr(capture->getBuffer(data, frames, flags),
                        "Cannot read the next input packet");
                if (frames > 0) {
                    const bool silent = (flags & platform::kBufferFlagSilent) != 0;
                    processPacket(processor, silent ? nullptr : data, frames, false);
                }
                checkHr(capture->releaseBuffer(frames), "Cannot release the input packet");
                checkHr(capture->nextPacketSize(packetFrames), "Input disconnected or unavailable");
            }
        }

        std::uint32_t padding = 0;
        checkHr(outputClient->currentPadding(padding), "Output disconnected or unavailable");
        const std::uint32_t free = bufferFrames - std::min(padding, bufferFrames);

        if (free > 0) {
            if (fromDemo) {
                processPacket(processor, nullptr, free, true);
            } else if (wav && !fileEnded) {
                const auto frames =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(wav->framesRemaining, free));
                if (frames > 0) {
                    readWavFrames(*wav, frames, fileBuffer.data());
                    processPacket(processor, fileBuffer.data(), frames, false);
                }
                fileEnded = frames < free;
            }
        }

        // A file run ends once its last frame has left the device.
        if (fileEnded && ring.count() == 0 && padding == 0) break;

        const std::uint32_t writable = std::min(ring.count(), free);
        if (writable > 0 && (outputStarted || !fromInput || ring.count() >= preroll)) {
            std::uint8_t* out = nullptr;
            checkHr(render->getBuffer(writable, out), "Cannot obtain the output buffer");
            ring.read(outputFrames.data(), writable);
            // Copied as bytes: the device buffer promises no float alignment.
            std::memcpy(out, outputFrames.data(),
                        static_cast<std::size_t>(writable) * channels * sizeof(float));
            checkHr(render->releaseBuffer(writable, 0), "Cannot send data to the output");
            if (!outputStarted) {
                checkHr(outputClient->start(), "Cannot start the output");
                outputStarted = true;
            }
        }

        engine.peak = processor.peak;
        // Subtracted from zero so that an idle limiter reads +0 dB rather than -0 dB.
        engine.reduction =
            0.0f - 20.0f * std::log10(std::max(kMinimumLimiterGain, chain.limiterGain));
        processor.peak *= kPeakDecay;

        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() + kPassInterval));
    }
}

}  // namespace sound
