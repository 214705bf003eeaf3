#include "host/radar/radar_capture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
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

// What each step that can fail leaves as the capture's error, followed by its result code.
constexpr const char* kStepEnterThread = "Windows audio could not start";
constexpr const char* kStepActivate = "Cannot activate the game capture";
constexpr const char* kStepActivationTimeout = "The game capture did not activate in time";
constexpr const char* kStepActivationWait = "Cannot wait for the game capture";
constexpr const char* kStepActivationResult = "Cannot open the game capture";
constexpr const char* kStepFormat = "The game capture refused every format";
constexpr const char* kStepStreamEvent = "Cannot prepare the game capture";
constexpr const char* kStepCaptureService = "Cannot read the game capture";
constexpr const char* kStepStart = "Cannot start the game capture";
constexpr const char* kStepPacketSize = "Game capture disconnected or unavailable";
constexpr const char* kStepGetPacket = "Cannot read the next game packet";
constexpr const char* kStepReleasePacket = "Cannot release the game packet";
// A platform layer that raised (out of memory) instead of answering.
constexpr const char* kUnexpectedEnd = "The game capture stopped unexpectedly";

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

// Offers the formats 12, 8 and 2 channels in turn, each to a fresh activation. On success
// `client` holds the initialised client, or is empty when a stop or an abort ended the
// negotiation.
CaptureOutcome negotiateFormat(platform::ProcessLoopback& loopback, platform::StopEvent& stop,
                               std::uint32_t processId, std::unique_ptr<LoopbackClient>& client,
                               std::uint32_t& channels) {
    HResult refusal = kFail;
    for (const std::uint32_t count : kCaptureChannelCounts) {
        std::unique_ptr<LoopbackActivation> activation;
        HResult hr = loopback.activate(processId, activation);
        if (failed(hr)) return {hr, kStepActivate};
        if (!activation) return {kOutOfMemory, kStepActivate};
        switch (activation->waitForCompletion(stop, kActivationTimeout)) {
            case WaitOutcome::Stop:
                return {};
            case WaitOutcome::TimedOut:
                return {kFail, kStepActivationTimeout};
            case WaitOutcome::Failed:
                return {kFail, kStepActivationWait};
            case WaitOutcome::Signalled:
                break;
        }
        std::unique_ptr<LoopbackClient> candidate;
        hr = activation->result(candidate);
        if (!candidate) hr = failed(hr) ? hr : kFail;
        activation.reset();
        // The system cancelled the activation: nothing went wrong on our side.
        if (hr == kAbort) return {};
        if (failed(hr)) return {hr, kStepActivationResult};
        hr = candidate->initialise(captureFormat(count));
        if (failed(hr)) {
            refusal = hr;
            continue;
        }
        client = std::move(candidate);
        channels = count;
        return {};
    }
    return {refusal, kStepFormat};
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

// The capture once a format is accepted: the client, the output-channel query and the thread's
// fixed-size working state, with the capture's teardown in the destructor, so that every way out
// stops a started stream and then releases the query and the client. Capture thread.
class RadarCapture::Session {
  public:
    Session(RadarCapture& capture, std::unique_ptr<LoopbackClient> client, std::uint32_t channels,
            std::uint32_t processId)
        : capture_(capture),
          loopback_(*capture.loopback_),
          stop_(*capture.stopEvent_),
          client_(std::move(client)),
          channels_(channels),
          processId_(processId),
          state_(std::make_unique<CaptureState>()) {}

    ~Session() {
        // The result is ignored: the client is released right after, whatever it answers.
        if (started_) static_cast<void>(client_->stop());
        query_.reset();
        client_.reset();
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the stream, then readies the history, the analyser, the output-channel query (a
    // capture without one reports no channel count) and the schedule: the first wake-up queries
    // and publishes at once.
    CaptureOutcome startStream(std::int32_t gameId) {
        if (const HResult hr = client_->setStreamEvent(); failed(hr)) return {hr, kStepStreamEvent};
        if (const HResult hr = client_->openCaptureService(); failed(hr)) {
            return {hr, kStepCaptureService};
        }
        if (const HResult hr = client_->start(); failed(hr)) return {hr, kStepStart};
        started_ = true;

        state_->clearHistory();
        state_->analyser.initialise(kCaptureSampleRate, channels_, captureAnalyserMask(channels_),
                                    gameId, true);
        if (failed(loopback_.createOutputChannelQuery(query_))) query_.reset();
        const std::int64_t startTime = loopback_.nowNanoseconds();
        state_->nextQuery = startTime;
        state_->nextPublish = startTime;
        return {};
    }

    // Every stream wake-up: the waiting packets, then the periodic query and publication. Ends
    // without failure when the stop event (or anything but the stream event) ends a wait.
    CaptureOutcome run() {
        while (client_->waitForStream(stop_) == WaitOutcome::Signalled) {
            if (const CaptureOutcome drained = drainPackets(); failed(drained.result)) {
                return drained;
            }
            const std::int64_t now = loopback_.nowNanoseconds();
            pollOutputChannels(now);
            publish(now);
        }
        return {};
    }

  private:
    // Feeds every waiting packet to the analyser and the history, until none is left or a stop
    // is asked for.
    CaptureOutcome drainPackets() noexcept {
        for (;;) {
            std::uint32_t size = 0;
            if (const HResult hr = client_->nextPacketSize(size); failed(hr)) {
                return {hr, kStepPacketSize};
            }
            if (size == 0 || stop_.isSet()) return {};
            const std::uint8_t* data = nullptr;
            std::uint32_t frames = 0;
            bool silent = false;
            if (const HResult hr = client_->getBuffer(data, frames, silent); failed(hr)) {
                return {hr, kStepGetPacket};
            }
            consumePacket(*state_, data, frames, channels_, silent || data == nullptr,
                          capture_.wanted_.load());
            if (const HResult hr = client_->releaseBuffer(frames); failed(hr)) {
                return {hr, kStepReleasePacket};
            }
        }
    }

    // Every 4 s: the game's output channel count, stored also when none is reported.
    void pollOutputChannels(std::int64_t now) {
        if (!query_ || now < state_->nextQuery) return;
        const auto count = static_cast<std::int32_t>(query_->queryGameOutputChannels(processId_));
        capture_.outputChannels_.store(count);
        if (count != 0) {
            // A different layout makes the running levels and evidence meaningless; the first
            // answer after "none" is not a change.
            if (state_->lastOutputChannels != 0 && state_->lastOutputChannels != count) {
                state_->analyser.reset();
            }
            state_->lastOutputChannels = count;
        }
        state_->nextQuery = now + kQueryInterval;
    }

    // Every 90 ms: the spectrum (when wanted and the history is full) and the analyser's picture,
    // copied into the shared snapshot under the lock.
    void publish(std::int64_t now) {
        if (now < state_->nextPublish) return;
        RadarSnapshot snapshot;
        snapshot.spectrumValid = capture_.wanted_.load() && state_->filled == kSpectrumSize;
        snapshot.spectrum = snapshot.spectrumValid
                                ? analyseSpectrum(state_->left.data(), state_->right.data(),
                                                  state_->writePosition, kCaptureSampleRate)
                                : silentSpectrum();
        snapshot.result = state_->analyser.result();
        snapshot.timestamp = now;
        {
            std::lock_guard guard(capture_.lock_);
            capture_.snapshot_ = snapshot;
        }
        state_->nextPublish = now + kPublishInterval;
    }

    RadarCapture& capture_;
    platform::ProcessLoopback& loopback_;
    platform::StopEvent& stop_;
    std::unique_ptr<LoopbackClient> client_;
    std::unique_ptr<OutputChannelQuery> query_;
    const std::uint32_t channels_;
    const std::uint32_t processId_;
    // The thread's whole working state, sized once before the stream starts.
    std::unique_ptr<CaptureState> state_;
    bool started_ = false;
};

RadarCapture::RadarCapture(std::shared_ptr<platform::ProcessLoopback> loopback)
    : loopback_(std::move(loopback)), stopEvent_(loopback_->createStopEvent()) {
    if (!stopEvent_) throw SoundError("Cannot create the radar's stop event");
}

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
    error_.clear();
}

RadarReading RadarCapture::read() const {
    std::lock_guard guard(lock_);
    return RadarReading{snapshot_, failed_, error_};
}

void RadarCapture::threadEntry(std::unique_ptr<StartRecord> record) noexcept {
    RadarCapture& capture = *record->capture;
    CaptureOutcome outcome;
    try {
        const HResult entered = capture.loopback_->enterThread();
        if (failed(entered)) {
            outcome = {entered, kStepEnterThread};
        } else {
            outcome = runRadarCapture(capture, record->processId, record->gameId);
            capture.loopback_->leaveThread();
        }
    } catch (...) {
        // A platform layer that throws (out of memory) ends the capture like a failing call.
        outcome = {kFail, kUnexpectedEnd};
    }
    if (failed(outcome.result)) capture.recordFailure(outcome);
}

void RadarCapture::recordFailure(const CaptureOutcome& outcome) noexcept {
    std::string message;
    try {
        message = resultMessage(outcome.failedStep != nullptr ? outcome.failedStep : kUnexpectedEnd,
                                outcome.result);
    } catch (...) {
        // Without memory the reason is lost; the failure itself still shows.
    }
    std::lock_guard guard(lock_);
    failed_ = true;
    error_ = std::move(message);
    snapshot_ = RadarSnapshot{};
}

CaptureOutcome runRadarCapture(RadarCapture& capture, std::uint32_t processId,
                               std::int32_t gameId) {
    std::unique_ptr<LoopbackClient> client;
    std::uint32_t channels = 0;
    const CaptureOutcome negotiated =
        negotiateFormat(*capture.loopback_, *capture.stopEvent_, processId, client, channels);
    if (failed(negotiated.result) || !client) return negotiated;

    RadarCapture::Session session(capture, std::move(client), channels, processId);
    if (const CaptureOutcome started = session.startStream(gameId); failed(started.result)) {
        return started;
    }
    return session.run();
}

}  // namespace sound
