#include "host/radar/radar_capture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "host/radar/direction_analyser.h"

namespace sound {
namespace {

using platform::LoopbackActivation;
using platform::LoopbackClient;
using platform::OutputChannelQuery;
using platform::WaitOutcome;

constexpr std::uint32_t kMaskTwelveChannels = 0x2D63F;  // FL FR FC LFE BL BR SL SR TFL TFR TBL TBR
constexpr std::uint32_t kMaskEightChannels = 0x63F;     // FL FR FC LFE BL BR SL SR
constexpr std::uint32_t kMaskStereo = 0x3;              // FL FR
constexpr std::uint32_t kMaxCaptureChannels = 12;

constexpr std::chrono::milliseconds kActivationTimeout{2500};  // the system's answer, at most
constexpr std::int64_t kQueryInterval = 4'000'000'000;         // output-channel query, ns (4 s)
constexpr std::int64_t kPublishInterval = 90'000'000;          // snapshot publication, ns (90 ms)
constexpr double kSilentLevel = -72.0;   // dB, the analyser's floor: "no spectrum"
constexpr float kPcm16Scale = 32768.0f;  // full scale of a 16-bit sample

// The snapshot's spectrum while there is no full history to analyse.
SpectrumResult silentSpectrum() noexcept {
    SpectrumResult spectrum;
    spectrum.left.fill(kSilentLevel);
    spectrum.right.fill(kSilentLevel);
    spectrum.levels.fill(kSilentLevel);
    return spectrum;
}

// The capture thread's fixed-size working state: sized before the stream starts, so that the
// packet loop allocates nothing.
struct CaptureState {
    DirectionAnalyser analyser;
    std::array<float, kSpectrumSize> left{};
    std::array<float, kSpectrumSize> right{};
    std::size_t writePosition = 0;  // 0..2047, wraps
    std::size_t filled = 0;         // 0..2048
    std::array<float, kMaxCaptureChannels> zeroFrame{};
    std::array<float, kMaxCaptureChannels> frame{};
    std::int64_t nextQuery = 0;           // ns
    std::int64_t nextPublish = 0;         // ns
    std::int32_t lastOutputChannels = 0;  // last non-zero answer of the query

    void clearHistory() noexcept {
        left.fill(0.0f);
        right.fill(0.0f);
        writePosition = 0;
        filled = 0;
    }
};

// Feeds one packet to the analyser and, when wanted, to the stereo history.
void consumePacket(CaptureState& state, const std::uint8_t* data, std::uint32_t frames,
                   std::uint32_t channels, bool silent, bool wanted) noexcept {
    if (!wanted && state.filled != 0) state.clearHistory();
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float* frame = state.zeroFrame.data();
        if (!silent) {
            if (channels == 2) {
                std::int16_t samples[2];
                std::memcpy(samples, data + std::size_t{i} * sizeof samples, sizeof samples);
                state.frame[0] = static_cast<float>(samples[0]) / kPcm16Scale;
                state.frame[1] = static_cast<float>(samples[1]) / kPcm16Scale;
            } else {
                // Copied out so that an unaligned packet is read safely.
                std::memcpy(state.frame.data(), data + std::size_t{i} * channels * sizeof(float),
                            channels * sizeof(float));
            }
            frame = state.frame.data();
        }
        state.analyser.processFrame(frame);
        if (wanted) {
            downmixToStereo(frame, channels, state.left[state.writePosition],
                            state.right[state.writePosition]);
            state.writePosition = (state.writePosition + 1) % kSpectrumSize;
        }
    }
    if (wanted) state.filled = std::min(state.filled + frames, kSpectrumSize);
}

// Offers the formats 12, 8 and 2 channels in turn, each to a fresh activation. On S_OK `client`
// holds the initialised client, or is empty when a stop or an abort ended the negotiation.
HResult negotiateFormat(platform::ProcessLoopback& loopback, platform::StopEvent& stop,
                        std::uint32_t processId, std::unique_ptr<LoopbackClient>& client,
                        std::uint32_t& channels) {
    HResult refusal = kFail;
    for (const std::uint32_t count : kCaptureChannelCounts) {
        std::unique_ptr<LoopbackActivation> activation;
        HResult hr = loopback.activate(processId, activation);
        if (failed(hr)) return hr;
        if (!activation) return kOutOfMemory;
        const WaitOutcome outcome = activation->waitForCompletion(stop, kActivationTimeout);
        if (outcome == WaitOutcome::Stop) return kOk;
        if (outcome != WaitOutcome::Signalled) return kFail;
        std::unique_ptr<LoopbackClient> candidate;
        hr = activation->result(candidate);
        if (!candidate) hr = failed(hr) ? hr : kFail;
        activation.reset();
        // The system cancelled the activation: nothing went wrong on our side.
        if (hr == kAbort) return kOk;
        if (failed(hr)) return hr;
        hr = candidate->initialise(captureFormat(count));
        if (failed(hr)) {
            refusal = hr;
            continue;
        }
        client = std::move(candidate);
        channels = count;
        return kOk;
    }
    return refusal;
}

}  // namespace

WaveFormatHeader captureFormat(std::uint32_t channels) noexcept {
    WaveFormatHeader format;
    format.channels = static_cast<std::uint16_t>(channels);
    format.samplesPerSec = kCaptureSampleRate;
    if (channels == 2) {
        format.formatTag = kWaveFormatPcm;
        format.bitsPerSample = 16;
        format.blockAlign = 4;  // bytes: two 16-bit samples
        format.avgBytesPerSec = 4 * kCaptureSampleRate;
        return format;
    }
    format.formatTag = kWaveFormatExtensible;
    format.bitsPerSample = 32;
    format.validBits = 32;
    format.extraSize = 22;  // bytes of the extensible part
    format.blockAlign = static_cast<std::uint16_t>(channels * 4);
    format.avgBytesPerSec = channels * 4 * kCaptureSampleRate;
    format.channelMask = channels == 12 ? kMaskTwelveChannels : kMaskEightChannels;
    format.subFormat = kSubFormatFloat;
    return format;
}

std::uint32_t captureAnalyserMask(std::uint32_t channels) noexcept {
    if (channels == 12) return kMaskTwelveChannels;
    if (channels == 8) return kMaskEightChannels;
    return kMaskStereo;
}

struct RadarCapture::StartRecord {
    RadarCapture* capture = nullptr;
    std::uint32_t processId = 0;
    std::int32_t gameId = 0;
};

RadarCapture::RadarCapture(std::shared_ptr<platform::ProcessLoopback> loopback)
    : loopback_(std::move(loopback)), stopEvent_(loopback_->createStopEvent()) {}

RadarCapture::~RadarCapture() {
    stop();
}

void RadarCapture::start(std::uint32_t processId, std::int32_t gameId) {
    stop();
    stopEvent_->reset();
    runningProcessId_ = processId;
    auto record = std::make_unique<StartRecord>(StartRecord{this, processId, gameId});
    worker_ = std::thread(&RadarCapture::threadEntry, std::move(record));
}

void RadarCapture::stop() {
    stopEvent_->set();
    if (worker_.joinable()) {
        worker_.join();
        worker_ = std::thread();
    }
    runningProcessId_ = 0;
    outputChannels_.store(0);
    // Only now, with the thread gone, so that a late publication cannot refill the snapshot.
    std::lock_guard guard(lock_);
    snapshot_ = RadarSnapshot{};
    failed_ = false;
}

RadarReading RadarCapture::read() const {
    std::lock_guard guard(lock_);
    return RadarReading{snapshot_, failed_};
}

void RadarCapture::threadEntry(std::unique_ptr<StartRecord> record) noexcept {
    RadarCapture& capture = *record->capture;
    HResult result = kFail;
    try {
        result = capture.loopback_->enterThread();
        if (!failed(result)) {
            result = runRadarCapture(capture, record->processId, record->gameId);
            capture.loopback_->leaveThread();
        }
    } catch (...) {
        // A platform layer that throws (out of memory) ends the capture like a failing call.
        result = kFail;
    }
    if (failed(result)) {
        std::lock_guard guard(capture.lock_);
        capture.failed_ = true;
        capture.snapshot_ = RadarSnapshot{};
    }
}

HResult runRadarCapture(RadarCapture& capture, std::uint32_t processId, std::int32_t gameId) {
    platform::ProcessLoopback& loopback = *capture.loopback_;
    platform::StopEvent& stop = *capture.stopEvent_;

    std::unique_ptr<LoopbackClient> client;
    std::uint32_t channels = 0;
    HResult result = negotiateFormat(loopback, stop, processId, client, channels);
    if (failed(result) || !client) return result;

    std::unique_ptr<OutputChannelQuery> query;
    bool started = false;
    // Declared before the stream starts: the thread's whole working state, sized once.
    auto state = std::make_unique<CaptureState>();
    const auto run = [&]() -> HResult {
        HResult hr = client->setStreamEvent();
        if (failed(hr)) return hr;
        hr = client->openCaptureService();
        if (failed(hr)) return hr;
        hr = client->start();
        if (failed(hr)) return hr;
        started = true;

        state->clearHistory();
        state->analyser.initialise(kCaptureSampleRate, channels, captureAnalyserMask(channels),
                                   gameId, true);
        if (failed(loopback.createOutputChannelQuery(query))) query.reset();
        const std::int64_t startTime = loopback.nowNanoseconds();
        state->nextQuery = startTime;
        state->nextPublish = startTime;
        if (client->waitForStream(stop) != WaitOutcome::Signalled) return kOk;

        for (;;) {
            std::uint32_t size = 0;
            hr = client->nextPacketSize(size);
            if (failed(hr)) return hr;
            if (size != 0 && !stop.isSet()) {
                const std::uint8_t* data = nullptr;
                std::uint32_t frames = 0;
                bool silent = false;
                hr = client->getBuffer(data, frames, silent);
                if (failed(hr)) return hr;
                consumePacket(*state, data, frames, channels, silent || data == nullptr,
                              capture.wanted_.load());
                hr = client->releaseBuffer(frames);
                if (failed(hr)) return hr;
                continue;
            }

            const std::int64_t now = loopback.nowNanoseconds();
            if (query && now >= state->nextQuery) {
                const auto count =
                    static_cast<std::int32_t>(query->queryGameOutputChannels(processId));
                capture.outputChannels_.store(count);
                if (count != 0) {
                    // A different layout makes the running levels and evidence meaningless; the
                    // first answer after "none" is not a change.
                    if (state->lastOutputChannels != 0 && state->lastOutputChannels != count) {
                        state->analyser.reset();
                    }
                    state->lastOutputChannels = count;
                }
                state->nextQuery = now + kQueryInterval;
            }
            if (now >= state->nextPublish) {
                RadarSnapshot snapshot;
                snapshot.spectrumValid = capture.wanted_.load() && state->filled == kSpectrumSize;
                snapshot.spectrum = snapshot.spectrumValid
                                        ? analyseSpectrum(state->left.data(), state->right.data(),
                                                          state->writePosition, kCaptureSampleRate)
                                        : silentSpectrum();
                snapshot.result = state->analyser.result();
                snapshot.timestamp = now;
                {
                    std::lock_guard guard(capture.lock_);
                    capture.snapshot_ = snapshot;
                }
                state->nextPublish = now + kPublishInterval;
            }
            if (client->waitForStream(stop) != WaitOutcome::Signalled) return kOk;
        }
    };
    result = run();

    if (started) client->stop();
    query.reset();
    client.reset();
    return result;
}

}  // namespace sound
