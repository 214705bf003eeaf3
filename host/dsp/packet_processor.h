#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/base/formats.h"
#include "host/dsp/processing_chain.h"
#include "host/dsp/sound_settings.h"
#include "host/dsp/spectrum.h"

namespace sound {

// Fixed-size queue of processed interleaved frames between the source side and the output.
// Owned by the engine thread. When full, writing a new frame drops the oldest one, so a source
// that runs ahead of the output loses old audio instead of growing the delay.
class SampleRing {
  public:
    // Allocates capacity x channels zeroed floats, once for the run. Capacity of at least 1.
    SampleRing(std::uint32_t capacity, std::uint32_t channels);

    std::uint32_t capacity() const noexcept { return capacity_; }
    std::uint32_t channels() const noexcept { return channels_; }
    std::uint32_t count() const noexcept { return count_; }

    // The slot of the next frame to queue (channels() floats). Drops the oldest frame first when
    // the ring is full. The frame is queued by commitFrame.
    float* nextSlot() noexcept;
    // Queues the frame written into the slot that nextSlot returned.
    void commitFrame() noexcept;

    // The slots of the next `run` frames (1 to `frames`, as many as follow one another in the
    // storage), `run` x channels() floats: what nextSlot would give for each of them in turn.
    // Drops as many of the oldest frames as the run needs room for. Queued by commitFrames.
    float* nextSlots(std::uint32_t frames, std::uint32_t& run) noexcept;
    // Queues the `run` frames written into the slots that nextSlots returned.
    void commitFrames(std::uint32_t run) noexcept;

    // Frame `age` frames after the oldest queued one (0 is the oldest); age < count().
    const float* frame(std::uint32_t age) const noexcept;

    // Copies up to `frames` of the oldest queued frames into `out` (interleaved) and removes
    // them; returns how many frames it copied.
    std::uint32_t read(float* out, std::uint32_t frames) noexcept;

  private:
    std::vector<float> storage_;
    std::uint32_t capacity_;
    std::uint32_t channels_;
    std::uint32_t readIndex_ = 0;
    std::uint32_t count_ = 0;
};

// Smallest number of fresh tap frames between two published snapshots: the FFT length, or a
// fourteenth of a second when that is longer.
std::uint64_t snapshotInterval(std::uint32_t sampleRate) noexcept;

// What processPacket shares with the UI thread: the settings it reads and the analysis snapshot it
// publishes, each behind its own lock. The engine record of a run extends it. No code holds both
// locks at once.
struct PacketExchange {
    std::mutex settingsLock;
    SoundSettings settings;  // guarded by settingsLock
    std::mutex analysisLock;
    AnalysisSnapshot snapshot;  // guarded by analysisLock; the latest published analysis tap
    std::atomic<bool> analysisEnabled{false};
    std::atomic<bool> analysisReady{false};
};

// Everything processPacket works on during one run. The references point at the run's shared
// record, chain and ring; the ring must have as many channels as the format.
struct PacketProcessor {
    // Sets the analysis tap's rate to the source's rate; counters start at zero.
    PacketProcessor(PacketExchange& exchange, ProcessingChain& chain, SampleRing& ring,
                    SourceFormat format) noexcept;

    PacketExchange& exchange;
    ProcessingChain& chain;
    SampleRing& ring;
    SourceFormat format;
    std::uint64_t demoCounter = 0;  // frames of the demo pattern produced so far
    AnalysisSnapshot tap;           // the run's own analysis tap
    std::uint64_t newSamples = 0;   // tap frames written since the last publication
    float peak = 0;                 // running peak of the output; the engine loop decays it
};

// Engine thread, once per block: takes the current settings into the chain, then decodes (or,
// with `synthesise`, produces the demo for) each of `frames` frames, processes and queues it,
// tracks the peak and feeds the analysis tap, publishing a snapshot when enough is fresh. The
// frames are processed in place in the ring, a run of slots at a time (processFrames), which gives
// exactly what processing them one by one gives.
// `data` holds the block's interleaved bytes in the source format, or is null for silence.
// Allocates nothing; a failure to take a lock escapes as std::system_error.
void processPacket(PacketProcessor& processor, const std::uint8_t* data, std::uint32_t frames,
                   bool synthesise);

}  // namespace sound
