#include "host/platform/replay/replay_process_loopback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/base/clock.h"
#include "host/base/wav_source.h"
#include "host/platform/audio_system.h"

namespace sound::platform {

struct ReplayProcessLoopback::File {
    WavSource source;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kReplayRate = 44100;                // Hz, the capture formats' rate
constexpr std::uint32_t kPacketFrames = kReplayRate / 100;  // 10 ms
constexpr std::chrono::milliseconds kPacketPeriod{10};
constexpr float kPcm16Full = 32768.0f;  // full scale of a 16-bit sample

// The replay's format check: the sample kinds the engine reads, with the capture formats'
// channel counts and rate.
SourceFormat readReplayFormat(const WaveFormatHeader& header) {
    const SourceFormat format = describeWaveFormat(header);
    const bool bitsOk = format.isFloat ? format.bitsPerSample == 32
                                       : format.bitsPerSample == 16 || format.bitsPerSample == 24 ||
                                             format.bitsPerSample == 32;
    const bool channelsOk = format.channels == 2 || format.channels == 8 || format.channels == 12;
    if (!bitsOk || !channelsOk || format.sampleRate != kReplayRate) {
        throw SoundError(
            "A radar replay needs a 44100 Hz WAV file of 2, 8 or 12 channels (PCM 16/24/32-bit or "
            "32-bit float)");
    }
    checkFrameSize(header, format);
    return format;
}

using File = ReplayProcessLoopback::File;

// The stream: one packet of at most 10 ms ready after each stream event.
class ReplayClient final : public LoopbackClient {
  public:
    explicit ReplayClient(std::shared_ptr<File> file) : file_(std::move(file)) {}

    HResult initialise(const WaveFormatHeader& format) override {
        if (format.channels != file_->source.format.channels) return kUnsupportedFormat;
        if (initialised_) return kAlreadyInitialised;
        pcm16_ = format.formatTag == kWaveFormatPcm && format.bitsPerSample == 16;
        const SourceFormat& source = file_->source.format;
        raw_.resize(std::size_t{kPacketFrames} * source.bytesPerFrame());
        packet_.resize(std::size_t{kPacketFrames} * source.channels * (pcm16_ ? 2 : 4));
        initialised_ = true;
        return kOk;
    }
    HResult setStreamEvent() override { return initialised_ ? kOk : kNotInitialised; }
    HResult openCaptureService() override { return initialised_ ? kOk : kNotInitialised; }
    HResult start() override {
        if (!initialised_) return kNotInitialised;
        nextPacket_ = Clock::now() + kPacketPeriod;
        return kOk;
    }
    HResult stop() override { return kOk; }

    HResult nextPacketSize(std::uint32_t& frames) noexcept override {
        if (readFailed_) return kFail;
        frames = pending_;
        return kOk;
    }
    HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                      bool& silent) noexcept override {
        if (pending_ == 0) return kOutOfOrder;
        data = packet_.data();
        frames = pending_;
        silent = false;
        return kOk;
    }
    HResult releaseBuffer(std::uint32_t frames) noexcept override {
        if (frames != pending_) return kInvalidArg;
        pending_ = 0;
        return kOk;
    }

    WaitOutcome waitForStream(StopEvent& stop) noexcept override {
        auto& portable = static_cast<PortableStopEvent&>(stop);
        if (file_->source.framesRemaining == 0) return portable.waitUntil([] { return false; });
        const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(nextPacket_ - Clock::now(), Clock::duration::zero()));
        if (portable.waitUntil([] { return false; }, timeout) == WaitOutcome::Stop) {
            return WaitOutcome::Stop;
        }
        // Paced from the stream start, so that waking late does not make the replay drift.
        nextPacket_ += kPacketPeriod;
        readPacket();
        return WaitOutcome::Signalled;
    }

  private:
    void readPacket() noexcept {
        WavSource& source = file_->source;
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(source.framesRemaining, kPacketFrames));
        try {
            readWavFrames(source, frames, raw_.data());
        } catch (...) {
            readFailed_ = true;
            return;
        }
        const std::uint32_t channels = source.format.channels;
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                const float value = decodeSample(raw_.data(), source.format, i, c);
                const std::size_t index = std::size_t{i} * channels + c;
                if (pcm16_) {
                    const float scaled =
                        std::clamp(std::round(value * kPcm16Full), -32768.0f, 32767.0f);
                    const auto sample = static_cast<std::int16_t>(scaled);
                    std::memcpy(packet_.data() + index * 2, &sample, sizeof sample);
                } else {
                    std::memcpy(packet_.data() + index * 4, &value, sizeof value);
                }
            }
        }
        pending_ = frames;
    }

    std::shared_ptr<File> file_;
    bool initialised_ = false;
    bool pcm16_ = false;
    bool readFailed_ = false;
    std::vector<std::uint8_t> raw_;     // one packet in the file's format
    std::vector<std::uint8_t> packet_;  // the same packet in the accepted format
    std::uint32_t pending_ = 0;         // frames of the packet not yet released
    Clock::time_point nextPacket_;
};

// An activation that has already completed.
class ReplayActivation final : public LoopbackActivation {
  public:
    explicit ReplayActivation(std::shared_ptr<File> file) : file_(std::move(file)) {}

    WaitOutcome waitForCompletion(StopEvent& stop, std::chrono::milliseconds timeout) override {
        return static_cast<PortableStopEvent&>(stop).waitUntil([] { return true; }, timeout);
    }
    HResult result(std::unique_ptr<LoopbackClient>& client) override {
        client = std::make_unique<ReplayClient>(file_);
        return kOk;
    }

  private:
    std::shared_ptr<File> file_;
};

class ReplayOutputChannelQuery final : public OutputChannelQuery {
  public:
    explicit ReplayOutputChannelQuery(std::uint32_t channels) : channels_(channels) {}
    std::uint32_t queryGameOutputChannels(std::uint32_t) override { return channels_; }

  private:
    std::uint32_t channels_;
};

}  // namespace

ReplayProcessLoopback::ReplayProcessLoopback(const std::string& path)
    : file_(std::make_shared<File>(File{openWavWith(path, readReplayFormat)})) {}

ReplayProcessLoopback::~ReplayProcessLoopback() = default;

std::shared_ptr<StopEvent> ReplayProcessLoopback::createStopEvent() {
    return std::make_shared<PortableStopEvent>();
}

HResult ReplayProcessLoopback::activate(std::uint32_t,
                                        std::unique_ptr<LoopbackActivation>& activation) {
    activation = std::make_unique<ReplayActivation>(file_);
    return kOk;
}

HResult ReplayProcessLoopback::createOutputChannelQuery(
    std::unique_ptr<OutputChannelQuery>& query) {
    query = std::make_unique<ReplayOutputChannelQuery>(file_->source.format.channels);
    return kOk;
}

std::int64_t ReplayProcessLoopback::nowNanoseconds() noexcept {
    return monotonicNanoseconds();
}

}  // namespace sound::platform
