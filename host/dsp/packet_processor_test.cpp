/*
 * Checks the ring against its own frame-by-frame behaviour, and checks processPacket against a
 * reference ProcessingChain run one frame at a time with processFrame, bit for bit. Each test
 * builds a fresh EngineRun that wires a shared record, chain and ring into a processor. Between
 * them they cover overflow dropping, silence, demo synthesis over uneven block sizes, peak
 * tracking, mono tapping, the publication threshold at three rates and switching analysis off and
 * on.
 */
#include "host/dsp/packet_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/dsp/demo_signal.h"

namespace sound {
namespace {

// Only the rate and the channel count are set; every other field keeps SourceFormat's defaults.
SourceFormat floatFormat(std::uint32_t rate, std::uint32_t channels) {
    SourceFormat format;
    format.sampleRate = rate;
    format.channels = channels;
    return format;
}

// One run's state as the engine thread holds it.
struct EngineRun {
    // engine, chain and ring are declared before processor, so they are constructed before it
    // binds references to them.
    EngineRun(SourceFormat format, std::uint32_t capacity)
        : chain(format.sampleRate),
          ring(capacity, format.channels),
          processor(engine, chain, ring, format) {}

    PacketExchange engine;
    ProcessingChain chain;
    SampleRing ring;
    PacketProcessor processor;
};

// Interleaved noise in -amplitude..+amplitude from a fixed linear congruential generator.
std::vector<float> noise(std::size_t samples, float amplitude, std::uint32_t seed = 1) {
    std::vector<float> out(samples);
    std::uint32_t state = seed;
    for (float& v : out) {
        // A fixed seed gives the same noise on every run, so expected values can be computed
        // again.
        state = state * 1664525u + 1013904223u;
        // state × 2^-32 lies in [0, 1); doubling it and subtracting 1 maps it to [-1, 1) before
        // scaling.
        v = static_cast<float>((state * 0x1p-32 * 2.0 - 1.0) * amplitude);
    }
    return out;
}

std::vector<std::uint8_t> floatBytes(const std::vector<float>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Reads every queued frame in one call, which leaves the ring empty.
std::vector<float> drain(SampleRing& ring) {
    std::vector<float> out(static_cast<std::size_t>(ring.count()) * ring.channels());
    const std::uint32_t frames = ring.count();
    EXPECT_EQ(ring.read(out.data(), frames), frames);
    return out;
}

TEST(SampleRing, QueuesFramesOldestFirstAndDropsOldestWhenFull) {
    SampleRing ring(4, 2);
    EXPECT_EQ(ring.capacity(), 4u);
    EXPECT_EQ(ring.channels(), 2u);
    const auto push = [&](float value) {
        float* slot = ring.nextSlot();
        // The zero check holds only because none of these three pushes reuses a slot.
        EXPECT_EQ(slot[0], 0.0f);  // storage starts zeroed and is read out before reuse here
        slot[0] = value;
        slot[1] = -value;
        ring.commitFrame();
    };
    push(1);
    push(2);
    push(3);
    std::vector<float> out(4);
    // After this read readIndex_ is 2 and only frame 3 remains, in slot 2.
    ASSERT_EQ(ring.read(out.data(), 2), 2u);
    EXPECT_THAT(out, ::testing::ElementsAre(1, -1, 2, -2));
    EXPECT_EQ(ring.count(), 1u);

    // Fill past capacity across the end of the storage: 3 falls out, 4..7 remain.
    for (float v = 4; v <= 7; ++v) {
        float* slot = ring.nextSlot();
        slot[0] = v;
        slot[1] = -v;
        ring.commitFrame();
    }
    // Frames 4 to 6 fill slots 3, 0 and 1; frame 7 finds the ring full, drops frame 3 and takes
    // slot 2. readIndex_ is now 3.
    EXPECT_EQ(ring.count(), 4u);
    EXPECT_EQ(ring.frame(0)[0], 4.0f);
    EXPECT_EQ(ring.frame(3)[1], -7.0f);
    out.assign(20, 99.0f);
    // The read crosses the end of the storage: slot 3 first, then slots 0 to 2.
    ASSERT_EQ(ring.read(out.data(), 10), 4u);
    EXPECT_THAT(std::vector<float>(out.begin(), out.begin() + 8),
                ::testing::ElementsAre(4, -4, 5, -5, 6, -6, 7, -7));
    EXPECT_EQ(out[8], 99.0f);  // nothing written beyond the frames returned
    EXPECT_EQ(ring.count(), 0u);
    EXPECT_EQ(ring.read(out.data(), 3), 0u);
}

// Runs of slots must land where frame-by-frame slots land, with the same frames dropped: across the
// end of the storage, into a full ring and with more frames than the ring holds.
TEST(SampleRing, RunsOfSlotsMatchSlotsTakenOneByOne) {
    struct Case {
        // capacity, frames queued beforehand, frames then read out, and frames written by the
        // compared fill.
        std::uint32_t capacity, queued, read, frames;
    };
    // {8, 6, 3, 7} starts writing at slot 6, so the runs are 2 frames and then 5. {8, 5, 2, 20}
    // writes more than the ring holds, so later runs each drop 8 frames. {1, 1, 0, 4} replaces the
    // single frame each time.
    for (const Case c : {Case{8, 0, 0, 5}, Case{8, 6, 3, 7}, Case{8, 8, 0, 3}, Case{8, 5, 2, 20},
                         Case{1, 1, 0, 4}}) {
        SampleRing byRuns(c.capacity, 1), byFrames(c.capacity, 1);
        float value = 1;
        const auto fill = [&](std::uint32_t frames, bool runs) {
            for (std::uint32_t n = 0; n < frames;) {
                if (runs) {
                    std::uint32_t run = 0;
                    float* slots = byRuns.nextSlots(frames - n, run);
                    ASSERT_GE(run, 1u);
                    for (std::uint32_t i = 0; i < run; ++i)
                        slots[i] = value + static_cast<float>(n + i);
                    byRuns.commitFrames(run);
                    n += run;
                } else {
                    *byFrames.nextSlot() = value + static_cast<float>(n);
                    byFrames.commitFrame();
                    ++n;
                }
            }
        };
        // Both rings are brought to the same starting position and contents before the two fills
        // are compared.
        for (SampleRing* ring : {&byRuns, &byFrames}) {
            for (std::uint32_t n = 0; n < c.queued; ++n) {
                *ring->nextSlot() = -1.0f - static_cast<float>(n);
                ring->commitFrame();
            }
            std::vector<float> out(c.read);
            ring->read(out.data(), c.read);
        }
        // Both fills number their values by frame index, so equal contents mean the same frames
        // sit in the same order with the same ones dropped.
        fill(c.frames, true);
        fill(c.frames, false);
        EXPECT_EQ(byRuns.count(), byFrames.count()) << c.capacity << " " << c.frames;
        EXPECT_EQ(drain(byRuns), drain(byFrames)) << c.capacity << " " << c.frames;
    }
}

TEST(PacketProcessor, DecodesProcessesAndKeepsNewestFramesWhenRingOverflows) {
    SourceFormat format = floatFormat(48000, 2);
    format.isFloat = false;
    format.bitsPerSample = 16;
    // 270 frames pass through a ring of 100, so the ring overflows during the third packet.
    EngineRun run(format, 100);
    SoundSettings settings;
    // A band gain and a width other than neutral make the chain change the samples, so a wrong
    // order or a skipped update would show.
    settings.gains[5] = 6.0f;
    settings.width = 1.4f;
    run.engine.settings = settings;

    // Three packets of 90 frames into a ring of 100: only the last 100 processed frames remain.
    std::vector<float> expected;
    ProcessingChain reference(format.sampleRate);
    for (int packet = 0; packet < 3; ++packet) {
        std::vector<std::uint8_t> bytes(90 * format.bytesPerFrame());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 37 + packet);
        processPacket(run.processor, bytes.data(), 90, false);
        // The reference gets the same updateChain call per block and then frames one at a time, so
        // exact equality shows processFrames matches frame-by-frame processing.
        updateChain(reference, settings, 90);
        for (std::uint32_t n = 0; n < 90; ++n) {
            float frame[2] = {decodeSample(bytes.data(), format, n, 0),
                              decodeSample(bytes.data(), format, n, 1)};
            processFrame(reference, frame, 2);
            expected.insert(expected.end(), frame, frame + 2);
        }
    }
    ASSERT_EQ(run.ring.count(), 100u);
    // Keeps the last 200 floats, the 100 newest stereo frames.
    expected.erase(expected.begin(), expected.end() - 200);
    EXPECT_EQ(drain(run.ring), expected);
}

TEST(PacketProcessor, SilentPacketQueuesExactSilence) {
    EngineRun run(floatFormat(48000, 2), 1000);
    run.engine.analysisEnabled = true;
    // Silence still feeds the tap; 480 frames are below the interval, so nothing is published.
    processPacket(run.processor, nullptr, 480, false);
    ASSERT_EQ(run.ring.count(), 480u);
    EXPECT_THAT(drain(run.ring), ::testing::Each(0.0f));
    EXPECT_EQ(run.processor.peak, 0.0f);
    EXPECT_EQ(run.processor.newSamples, 480u);
    EXPECT_THAT(run.processor.tap.left, ::testing::Each(0.0f));
}

TEST(PacketProcessor, DemoBlocksAreSynthesisedThenProcessedWithCurrentSettings) {
    EngineRun run(floatFormat(48000, 2), 48000);
    SoundSettings settings;
    settings.preamp = 4.0f;
    settings.gains[0] = -5.0f;
    settings.width = 0.0f;
    run.engine.settings = settings;
    std::vector<float> expected;
    ProcessingChain reference(48000);
    std::uint64_t n = 0;
    // Block sizes of 300, 1 and 4700 frames (5001 in all) check that the demo pattern runs on
    // across blocks, including a single-frame one.
    for (const std::uint32_t frames : {300u, 1u, 4700u}) {
        processPacket(run.processor, nullptr, frames, true);
        updateChain(reference, settings, frames);
        // The reference starts the pattern at frame 0, as demoCounter does.
        for (std::uint32_t i = 0; i < frames; ++i, ++n) {
            const DemoFrame demo = DemoSignal::at(n, 48000);
            float frame[2] = {demo.left, demo.right};
            processFrame(reference, frame, 2);
            expected.insert(expected.end(), frame, frame + 2);
        }
    }
    EXPECT_EQ(run.processor.demoCounter, 5001u);
    EXPECT_EQ(run.chain.appliedPreamp, 4.0f);
    EXPECT_EQ(drain(run.ring), expected);
}

TEST(PacketProcessor, PeakIsRunningMaximumOfProcessedOutput) {
    const SourceFormat format = floatFormat(44100, 2);
    // The ring holds 44100 frames, so none of the 2000 are dropped and the drained ring is the
    // whole output.
    EngineRun run(format, 44100);
    const std::vector<float> loud = noise(2 * 2000, 0.6f);
    processPacket(run.processor, floatBytes(loud).data(), 2000, false);
    float expected = 0.0f;
    for (float v : drain(run.ring))
        expected = std::max(expected, std::fabs(v));
    EXPECT_GT(expected, 0.0f);
    EXPECT_EQ(run.processor.peak, expected);

    // Quieter noise from another seed; the peak must stay where it was because nothing here lowers
    // it.
    const std::vector<float> quiet = noise(2 * 500, 0.01f, 9);
    processPacket(run.processor, floatBytes(quiet).data(), 500, false);
    EXPECT_EQ(run.processor.peak, expected);
}

TEST(PacketProcessor, MonoSourceTapsLeftIntoBothChannels) {
    const SourceFormat format = floatFormat(48000, 1);
    EngineRun run(format, 12000);
    // 4000 frames exceed the 3428 needed at 48000 Hz, so this one block publishes a snapshot.
    run.engine.analysisEnabled = true;
    const std::vector<float> samples = noise(4000, 0.5f);
    processPacket(run.processor, floatBytes(samples).data(), 4000, false);
    ASSERT_TRUE(run.engine.analysisReady);
    EXPECT_EQ(run.engine.snapshot.right, run.engine.snapshot.left);
    EXPECT_THAT(run.engine.snapshot.left, ::testing::Contains(::testing::Ne(0.0f)));
    const SpectrumResult result = analyseSpectrum(run.engine.snapshot);
    // 1e-5 dB: the packed transform rounds the two channels' halves differently.
    EXPECT_THAT(result.left, ::testing::Pointwise(::testing::DoubleNear(1e-5), result.right));
}

struct PublicationCase {
    std::uint32_t rate;
    std::uint64_t frames;  // fresh tap frames needed before a snapshot is published
};

class Publication : public ::testing::TestWithParam<PublicationCase> {};

TEST_P(Publication, SnapshotWaitsForEnoughFreshFrames) {
    const PublicationCase c = GetParam();
    // 8000 / 14 = 571 is below 2048; 48000 / 14 = 3428 and 192000 / 14 = 13714, both rounded down.
    EXPECT_EQ(snapshotInterval(c.rate), c.frames);
    const SourceFormat format = floatFormat(c.rate, 2);
    EngineRun run(format, c.rate / 4);
    run.engine.analysisEnabled = true;
    // The first packet takes all but the last frame of this buffer; the second reuses its first
    // frame.
    const std::vector<float> samples = noise(2 * c.frames, 0.4f);
    const std::vector<std::uint8_t> bytes = floatBytes(samples);
    // One frame short of the interval, so nothing may be published yet.
    processPacket(run.processor, bytes.data(), static_cast<std::uint32_t>(c.frames - 1), false);
    EXPECT_FALSE(run.engine.analysisReady);
    EXPECT_EQ(run.processor.newSamples, c.frames - 1);

    processPacket(run.processor, bytes.data(), 1, false);
    ASSERT_TRUE(run.engine.analysisReady);
    EXPECT_EQ(run.processor.newSamples, 0u);
    const AnalysisSnapshot& published = run.engine.snapshot;
    EXPECT_EQ(published.sampleRate, c.rate);
    // The tap started at position 0 and took c.frames frames, so at 48000 Hz it ends at 3428 %
    // 2048 = 1380.
    EXPECT_EQ(published.writePosition, c.frames % kSpectrumSize);
    EXPECT_EQ(published.left, run.processor.tap.left);
    EXPECT_EQ(published.right, run.processor.tap.right);
    // The last tapped frame is the last frame queued.
    const float* newest = run.ring.frame(run.ring.count() - 1);
    // The position just before writePosition, wrapping, holds the newest tapped frame.
    const std::size_t last = (published.writePosition + kSpectrumSize - 1) % kSpectrumSize;
    EXPECT_EQ(published.left[last], newest[0]);
    EXPECT_EQ(published.right[last], newest[1]);
}

INSTANTIATE_TEST_SUITE_P(PacketProcessor, Publication,
                         ::testing::Values(PublicationCase{8000, 2048},
                                           PublicationCase{48000, 3428},
                                           PublicationCase{192000, 13714}));

TEST(PacketProcessor, SwitchingAnalysisOffRestartsCountButKeepsTap) {
    const SourceFormat format = floatFormat(48000, 2);
    EngineRun run(format, 12000);
    // 3427 frames is one short of the 3428 needed at 48000 Hz.
    const std::vector<std::uint8_t> bytes = floatBytes(noise(2 * 3427, 0.4f));
    run.engine.analysisEnabled = true;
    // 3000 frames stay below the interval, so nothing is published.
    processPacket(run.processor, bytes.data(), 3000, false);
    EXPECT_EQ(run.processor.newSamples, 3000u);
    const AnalysisSnapshot before = run.processor.tap;

    run.engine.analysisEnabled = false;
    processPacket(run.processor, bytes.data(), 100, false);
    EXPECT_EQ(run.processor.newSamples, 0u);
    EXPECT_EQ(run.processor.tap.left, before.left);
    EXPECT_EQ(run.processor.tap.writePosition, before.writePosition);
    EXPECT_FALSE(run.engine.analysisReady);

    // Back on: a full interval of fresh frames is needed again.
    run.engine.analysisEnabled = true;
    // Had switching off not reset the count, 3000 + 3427 frames would already publish here.
    processPacket(run.processor, bytes.data(), 3427, false);
    EXPECT_FALSE(run.engine.analysisReady);
    processPacket(run.processor, bytes.data(), 1, false);
    EXPECT_TRUE(run.engine.analysisReady);
}

}  // namespace
}  // namespace sound
