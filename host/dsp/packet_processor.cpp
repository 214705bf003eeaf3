/*
 * Runs the engine side of a run: a drop-oldest ring of interleaved float frames, and the per-block
 * routine that fills it. processPacket copies the settings under settingsLock and brings the chain
 * up to date. It then repeatedly asks the ring for a contiguous run of slots, writes decoded,
 * silent or demo frames into them, processes them in place, feeds the peak and the tap, and
 * commits the run. After the loop it publishes the tap under analysisLock once at least
 * snapshotInterval fresh tap frames have gathered. Each nextSlots call must be followed by
 * commitFrames with the same run before the ring is used again.
 */
#include "host/dsp/packet_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "host/dsp/demo_signal.h"

namespace sound {
namespace {

// At 48000 Hz this gives 48000 / 14 = 3428 frames (integer division), which is above the FFT
// length.
constexpr std::uint32_t kSnapshotsPerSecond = 14;  // upper bound on the publication rate

}  // namespace

// Clamping the capacity to at least 1 keeps capacity_ nonzero, so the modulo steps below never
// divide by zero; a capacity of 0 becomes a one-frame ring.
SampleRing::SampleRing(std::uint32_t capacity, std::uint32_t channels)
    : storage_(static_cast<std::size_t>(std::max(capacity, 1u)) * channels, 0.0f),
      capacity_(std::max(capacity, 1u)),
      channels_(channels) {}

float* SampleRing::nextSlot() noexcept {
    // When the ring is full, the oldest frame is given up by moving readIndex_ past it, and the
    // slot returned is the one it occupied.
    if (count_ == capacity_) {
        readIndex_ = (readIndex_ + 1) % capacity_;
        --count_;
    }
    // This is the slot after the newest queued frame, wrapping: capacity 4, readIndex_ 3 and
    // count_ 2 give slot 1.
    const std::uint32_t slot = (readIndex_ + count_) % capacity_;
    return storage_.data() + static_cast<std::size_t>(slot) * channels_;
}

void SampleRing::commitFrame() noexcept {
    // One commitFrame per nextSlot keeps count_ at most capacity_, because nextSlot already made
    // room.
    ++count_;
}

float* SampleRing::nextSlots(std::uint32_t frames, std::uint32_t& run) noexcept {
    // Frame by frame the write position moves on by one, whether or not the oldest is dropped.
    const std::uint32_t write = (readIndex_ + count_) % capacity_;
    // The run stops at the end of the storage so its slots are contiguous, and a request for 0
    // frames still gives 1. With capacity 8, readIndex_ 3 and count_ 3, the write position is 6
    // and 7 frames give a run of 2.
    run = std::min(std::max(frames, 1u), capacity_ - write);
    // Only as many of the oldest frames are dropped as the run overwrites. With capacity 8 and
    // count_ 8, a run of 3 drops 3 (readIndex_ moves on by 3, count_ becomes 5), exactly as three
    // nextSlot calls would.
    if (count_ + run > capacity_) {
        const std::uint32_t dropped = count_ + run - capacity_;
        readIndex_ = (readIndex_ + dropped) % capacity_;
        count_ -= dropped;
    }
    return storage_.data() + static_cast<std::size_t>(write) * channels_;
}

void SampleRing::commitFrames(std::uint32_t run) noexcept {
    // nextSlots already lowered count_ to make room, so the sum stays at most capacity_.
    count_ += run;
}

const float* SampleRing::frame(std::uint32_t age) const noexcept {
    const std::uint32_t slot = (readIndex_ + age) % capacity_;
    return storage_.data() + static_cast<std::size_t>(slot) * channels_;
}

std::uint32_t SampleRing::read(float* out, std::uint32_t frames) noexcept {
    // When fewer frames are queued than asked for, only count_ are copied, and `out` past them is
    // left untouched.
    const std::uint32_t total = std::min(frames, count_);
    std::uint32_t done = 0;
    // At most two contiguous runs: up to the end of the storage, then from its start.
    while (done < total) {
        // The first copy stops at the end of the storage; once readIndex_ wraps to 0, the second
        // copy takes the rest. With capacity 4, readIndex_ 3 and 4 frames queued, it copies 1
        // frame and then 3.
        const std::uint32_t run = std::min(total - done, capacity_ - readIndex_);
        std::memcpy(out + static_cast<std::size_t>(done) * channels_,
                    storage_.data() + static_cast<std::size_t>(readIndex_) * channels_,
                    static_cast<std::size_t>(run) * channels_ * sizeof(float));
        readIndex_ = (readIndex_ + run) % capacity_;
        count_ -= run;
        done += run;
    }
    return total;
}

std::uint64_t snapshotInterval(std::uint32_t sampleRate) noexcept {
    // At 8000 Hz a fourteenth of a second is 571 frames, so the FFT length (2048, going by the
    // tests) wins.
    return std::max<std::uint64_t>(kSpectrumSize, sampleRate / kSnapshotsPerSecond);
}

PacketProcessor::PacketProcessor(PacketExchange& exchange, ProcessingChain& chain, SampleRing& ring,
                                 SourceFormat format) noexcept
    : exchange(exchange), chain(chain), ring(ring), format(format) {
    // Only the rate is set here, so every published snapshot carries the source's rate.
    tap.sampleRate = format.sampleRate;
}

void processPacket(PacketProcessor& processor, const std::uint8_t* data, std::uint32_t frames,
                   bool synthesise) {
    PacketExchange& engine = processor.exchange;
    SoundSettings settings;
    {
        std::lock_guard lock(engine.settingsLock);
        settings = engine.settings;
    }
    // The chain is updated once, before any frame of the block, so the whole block runs with the
    // same settings.
    updateChain(processor.chain, settings, frames);
    // Read once, so the whole block is either tapped or not, even if the UI toggles analysis
    // midway.
    const bool tapOn = engine.analysisEnabled.load();

    const SourceFormat& format = processor.format;
    const std::uint32_t channels = format.channels;
    AnalysisSnapshot& tap = processor.tap;
    // Only 32-bit float takes the plain copy; every other encoding, including other float widths,
    // goes through decodeSample.
    const bool floatSamples = format.isFloat && format.bitsPerSample == 32;
    for (std::uint32_t first = 0; first < frames;) {
        std::uint32_t run = 0;
        // The run is between 1 and the frames still left, so the loop always advances.
        float* slots = processor.ring.nextSlots(frames - first, run);
        const std::size_t samples = static_cast<std::size_t>(run) * channels;
        // Silence is written first; with `synthesise` the demo then overwrites channels 0 and 1.
        if (data == nullptr) {
            std::fill(slots, slots + samples, 0.0f);
        } else if (floatSamples) {
            // The bytes are the samples: decodeSample would copy them one by one.
            std::memcpy(slots, data + static_cast<std::size_t>(first) * channels * sizeof(float),
                        samples * sizeof(float));
        } else {
            for (std::uint32_t n = 0; n < run; ++n) {
                for (std::uint32_t k = 0; k < channels; ++k) {
                    slots[static_cast<std::size_t>(n) * channels + k] =
                        decodeSample(data, format, first + n, k);
                }
            }
        }
        // demoCounter moves on only while synthesising, so the pattern resumes where the previous
        // demo block stopped; with more than two channels the others keep their decoded or silent
        // samples.
        if (synthesise) {
            for (std::uint32_t n = 0; n < run; ++n) {
                float* slot = slots + static_cast<std::size_t>(n) * channels;
                const DemoFrame demo = DemoSignal::at(processor.demoCounter, format.sampleRate);
                slot[0] = demo.left;
                // The demo is stereo; a mono stream takes only its left side.
                if (channels >= 2) slot[1] = demo.right;
                ++processor.demoCounter;
            }
        }
        // The ring slots now hold the chain's output, so the tap and the peak see processed
        // samples.
        processFrames(processor.chain, slots, run, channels);
        for (std::uint32_t n = 0; n < run; ++n) {
            const float* slot = slots + static_cast<std::size_t>(n) * channels;
            if (tapOn) {
                // The tap is a circular buffer of kSpectrumSize frames, and writePosition marks
                // the oldest of them.
                const std::size_t position =
                    static_cast<std::size_t>(tap.writePosition % kSpectrumSize);
                tap.left[position] = slot[0];
                // A mono stream fills both tap channels with the same samples.
                tap.right[position] = channels >= 2 ? slot[1] : slot[0];
                tap.writePosition = (tap.writePosition + 1) % kSpectrumSize;
                ++processor.newSamples;
            }
            for (std::uint32_t k = 0; k < channels; ++k) {
                // The peak only rises here.
                processor.peak = std::max(processor.peak, std::fabs(slot[k]));
            }
        }
        // Frames are queued only after they are processed, so the ring never holds raw input as
        // queued audio.
        processor.ring.commitFrames(run);
        first += run;
    }

    // With analysis off, the count restarts but the tap's contents and position are kept, so a
    // full interval is needed after it is turned back on.
    if (!tapOn) {
        processor.newSamples = 0;
        return;
    }
    // If the UI turned analysis off during the block, nothing is published; newSamples is left as
    // it is.
    if (!engine.analysisEnabled.load()) return;
    // At 48000 Hz, 3428 fresh frames are needed, which may span several blocks.
    if (processor.newSamples < snapshotInterval(format.sampleRate)) return;
    std::lock_guard lock(engine.analysisLock);
    // The whole tap is copied and analysisReady is set under analysisLock.
    engine.snapshot = tap;
    engine.analysisReady = true;
    processor.newSamples = 0;
}

}  // namespace sound
