#include "host/radar/direction_analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace sound {
namespace {

constexpr std::uint32_t kRate = 44100;           // Hz, the rate the radar captures at
constexpr std::uint32_t kBlock = 441;            // frames per 10 ms block at kRate
constexpr std::uint32_t kMask12 = 0x2D63F;       // 7.1.4
constexpr std::uint32_t kMask8 = 0x63F;          // 7.1
constexpr std::uint32_t kMaskTopCentre = 0x83F;  // FL FR FC LFE BL BR TC
constexpr float kSqrtHalf = 0.70710678f;         // RMS of a unit sine

// The directions the stereo view leaves at zero: all but left and right.
constexpr std::int32_t kNotStereo[] = {direction::kFront,     direction::kFrontRight,
                                       direction::kRearRight, direction::kRear,
                                       direction::kRearLeft,  direction::kFrontLeft};

// Channel indices of the 7.1.4 capture (the 7.1 capture is its first eight).
enum Channel : std::uint32_t {
    kFrontLeft,
    kFrontRight,
    kFrontCentre,
    kLowFrequency,
    kBackLeft,
    kBackRight,
    kSideLeft,
    kSideRight,
    kTopFrontLeft,
    kTopFrontRight,
    kTopBackLeft,
    kTopBackRight,
};

// Sample `frame` of a 1 kHz sine: exactly ten cycles per block, so a block's RMS is amplitude/√2
// and every block holds the same samples.
float sine(float amplitude, std::uint64_t frame) {
    const double phase =
        2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame % kBlock) / kRate;
    return static_cast<float>(amplitude * std::sin(phase));
}

// Per-channel amplitudes with `pairs` of (channel, amplitude) set and every other channel silent.
std::vector<float> amplitudes(std::uint32_t channels,
                              std::vector<std::pair<std::uint32_t, float>> pairs) {
    std::vector<float> result(channels, 0.0f);
    for (const auto& [channel, amplitude] : pairs) {
        result[channel] = amplitude;
    }
    return result;
}

// Feeds synthetic frames block by block and keeps the result after every block.
class Feed {
  public:
    Feed(std::uint32_t channels, std::uint32_t mask, bool requireLayoutProof = true,
         std::int32_t game = 0)
        : frame_(channels) {
        analyser.initialise(kRate, channels, mask, game, requireLayoutProof);
    }

    // Plays `blocks` blocks where sample(channel, frame) gives each sample; frame counts from
    // the first frame this feed played.
    template <class Sample>
    std::vector<RadarResult> play(int blocks, Sample sample) {
        std::vector<RadarResult> results;
        for (int block = 0; block < blocks; ++block) {
            bool completed = false;
            for (std::uint32_t i = 0; i < kBlock; ++i, ++position_) {
                for (std::uint32_t c = 0; c < frame_.size(); ++c) {
                    frame_[c] = sample(c, position_);
                }
                completed = analyser.processFrame(frame_.data());
            }
            EXPECT_TRUE(completed) << "a block ends on its last frame";
            results.push_back(analyser.result());
        }
        return results;
    }

    // Plays `blocks` blocks of the 1 kHz sine with the given amplitude per channel.
    std::vector<RadarResult> tone(const std::vector<float>& amplitude, int blocks) {
        return play(blocks, [&](std::uint32_t c, std::uint64_t frame) {
            return sine(amplitude[c], frame);
        });
    }

    // Silence, then one `length`-block burst of the sine with the given amplitudes, then silence
    // until `total` blocks have been played. The burst starts at block `start`.
    std::vector<RadarResult> burst(const std::vector<float>& amplitude, int start, int length,
                                   int total) {
        const std::uint64_t first = position_ + static_cast<std::uint64_t>(start) * kBlock;
        const std::uint64_t end = first + static_cast<std::uint64_t>(length) * kBlock;
        return play(total, [&](std::uint32_t c, std::uint64_t frame) {
            return frame >= first && frame < end ? sine(amplitude[c], frame) : 0.0f;
        });
    }

    DirectionAnalyser analyser;

  private:
    std::vector<float> frame_;
    std::uint64_t position_ = 0;
};

// Blocks in which a step (confirmed, with or without direction) is shown.
std::vector<int> stepBlocks(const std::vector<RadarResult>& results) {
    std::vector<int> blocks;
    for (int i = 0; i < static_cast<int>(results.size()); ++i) {
        if (results[i].confidence > 0.0f) blocks.push_back(i);
    }
    return blocks;
}

// Blocks first..last inclusive.
std::vector<int> range(int first, int last) {
    std::vector<int> blocks;
    for (int i = first; i <= last; ++i) {
        blocks.push_back(i);
    }
    return blocks;
}

TEST(DirectionAnalyser, BlockIsTenMillisecondsAndAtLeastOneFrame) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {44100, 441}, {48000, 480}, {8000, 80}, {192000, 1920}, {199, 1}, {99, 1}, {0, 1}};
    for (const auto& [rate, length] : cases) {
        DirectionAnalyser analyser;
        analyser.initialise(rate, 2, 3, 0, true);
        EXPECT_EQ(analyser.blockLength(), length) << rate << " Hz";
    }

    DirectionAnalyser analyser;
    analyser.initialise(kRate, 2, 3, 0, true);
    const float frame[2] = {0.1f, -0.1f};
    std::vector<int> completing;
    for (int i = 1; i <= 3 * static_cast<int>(kBlock); ++i) {
        if (analyser.processFrame(frame)) completing.push_back(i);
    }
    EXPECT_EQ(completing, (std::vector<int>{441, 882, 1323}));
}

struct RoleCase {
    const char* name;
    std::uint32_t channels;
    std::uint32_t mask;
    std::uint32_t driven;
    std::int32_t strongest;
    bool above;
};

TEST(DirectionAnalyser, EachChannelSpeaksFromItsSpeakersDirection) {
    const RoleCase cases[] = {
        {"7.1.4 front left", 12, kMask12, kFrontLeft, direction::kFrontLeft, false},
        {"7.1.4 front right", 12, kMask12, kFrontRight, direction::kFrontRight, false},
        {"7.1.4 front centre", 12, kMask12, kFrontCentre, direction::kFront, false},
        {"7.1.4 low frequency", 12, kMask12, kLowFrequency, direction::kNone, false},
        {"7.1.4 back left", 12, kMask12, kBackLeft, direction::kRearLeft, false},
        {"7.1.4 back right", 12, kMask12, kBackRight, direction::kRearRight, false},
        {"7.1.4 side left", 12, kMask12, kSideLeft, direction::kLeft, false},
        {"7.1.4 side right", 12, kMask12, kSideRight, direction::kRight, false},
        {"7.1.4 top front left", 12, kMask12, kTopFrontLeft, direction::kFrontLeft, true},
        {"7.1.4 top front right", 12, kMask12, kTopFrontRight, direction::kFrontRight, true},
        {"7.1.4 top back left", 12, kMask12, kTopBackLeft, direction::kRearLeft, true},
        {"7.1.4 top back right", 12, kMask12, kTopBackRight, direction::kRearRight, true},
        {"7.1 front centre", 8, kMask8, kFrontCentre, direction::kFront, false},
        {"7.1 back left", 8, kMask8, kBackLeft, direction::kRearLeft, false},
        {"7.1 side right", 8, kMask8, kSideRight, direction::kRight, false},
        {"stereo left", 2, 0, 0, direction::kLeft, false},
        {"stereo right", 2, 0, 1, direction::kRight, false},
        {"stereo ignores the mask", 2, 0x30, 0, direction::kLeft, false},
        {"top centre is overhead", 7, kMaskTopCentre, 6, direction::kOverhead, true},
        {"all 18: front left of centre", 18, 0x3FFFF, 6, direction::kFrontLeft, false},
        {"all 18: back centre", 18, 0x3FFFF, 8, direction::kRear, false},
        {"all 18: top front centre", 18, 0x3FFFF, 13, direction::kFront, true},
        {"all 18: top back centre", 18, 0x3FFFF, 16, direction::kRear, true},
        {"a bit above 17 has no role", 4, 0x40007, 3, direction::kNone, false},
        {"channel before a bit above 17", 4, 0x40007, 2, direction::kFront, false},
    };
    for (const RoleCase& c : cases) {
        Feed feed(c.channels, c.mask, false);
        const RadarResult r = feed.tone(amplitudes(c.channels, {{c.driven, 0.3f}}), 20).back();
        EXPECT_EQ(r.strongest, c.strongest) << c.name;
        EXPECT_EQ(r.strongestAbove, c.above) << c.name;
        if (c.strongest != direction::kNone && c.strongest != direction::kOverhead) {
            EXPECT_NEAR(r.directions[c.strongest], 0.3f * kSqrtHalf, 1e-5f) << c.name;
        }
        if (c.above) {
            EXPECT_NEAR(r.upperLevel, 0.3f * kSqrtHalf, 1e-5f) << c.name;
        }
    }
}

TEST(DirectionAnalyser, StreamsThatCannotBePlacedAreNotAnalysed) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {6, 0x1F},      // five speaker bits for six channels
        {1, 0x4},       // mono
        {0, 0},         // no channels
        {19, 0x7FFFF},  // more channels than speaker bits
        {20, 0xFFFFF},  //
        {3, 0x34},      // no front pair
        {3, 0x0B},      // front pair and low frequency only
        {8, 0x63F0},    // front pair missing although the bits suffice
    };
    for (const auto& [channels, mask] : cases) {
        Feed feed(channels, mask, false);
        std::vector<float> loud(channels);
        for (std::uint32_t c = 0; c < channels; ++c) {
            loud[c] = 0.1f + 0.04f * static_cast<float>(c);
        }
        for (const RadarResult& r : feed.tone(loud, 20)) {
            ASSERT_EQ(r, RadarResult{}) << channels << " channels, mask " << mask;
        }
    }
}

struct BalanceCase {
    float left;
    float right;
    std::int32_t strongest;
};

TEST(DirectionAnalyser, StereoBalancePicksTheLouderSideOnlyWhenClearlyLouder) {
    const BalanceCase cases[] = {
        {0.3f, 0.3f, direction::kNone},     // equal
        {0.36f, 0.3f, direction::kLeft},    // left 20 % louder
        {0.3f, 0.36f, direction::kRight},   // right 20 % louder
        {0.34f, 0.3f, direction::kNone},    // within 16 % of the louder side
        {0.3f, 0.0f, direction::kLeft},     // left only
        {0.0019f, 0.0f, direction::kNone},  // RMS 0.00134: below the audible level
        {0.0023f, 0.0f, direction::kLeft},  // RMS 0.00163: just above it
        {0.0f, 0.0f, direction::kNone},     // silence
    };
    for (const BalanceCase& c : cases) {
        Feed feed(2, 3);
        const RadarResult r = feed.tone({c.left, c.right}, 20).back();
        EXPECT_EQ(r.strongest, c.strongest) << c.left << " / " << c.right;
        EXPECT_FALSE(r.surround);
        // Relative tolerance of a float sum over one block.
        EXPECT_NEAR(r.directions[direction::kLeft], c.left * kSqrtHalf, 1e-5f * c.left + 1e-9f);
        EXPECT_NEAR(r.directions[direction::kRight], c.right * kSqrtHalf, 1e-5f * c.right + 1e-9f);
        for (std::int32_t d : kNotStereo) {
            EXPECT_EQ(r.directions[d], 0.0f);
        }
    }
}

struct LayoutCase {
    std::uint32_t channels;
    std::uint32_t mask;
    bool requireLayoutProof;
    bool surround;
    bool height;
};

TEST(DirectionAnalyser, BeforeAnyBlockTheDeclaredLayoutIsTrustedUnlessProofIsRequired) {
    const LayoutCase cases[] = {
        {12, kMask12, false, true, true}, {12, kMask12, true, false, false},
        {8, kMask8, false, true, false},  {8, kMask8, true, false, false},
        {2, 3, false, false, false},      {6, 0x1F, false, false, false},
    };
    for (const LayoutCase& c : cases) {
        DirectionAnalyser analyser;
        analyser.initialise(kRate, c.channels, c.mask, 0, c.requireLayoutProof);
        RadarResult expected;
        expected.surround = c.surround;
        expected.height = c.height;
        EXPECT_EQ(analyser.result(), expected) << c.channels << " channels";
    }
}

TEST(DirectionAnalyser, FrontPairAloneStaysStereoUnderLayoutProof) {
    const auto front = amplitudes(8, {{kFrontLeft, 0.5f}, {kFrontRight, 0.3f}});

    Feed proof(8, kMask8, true);
    for (const RadarResult& r : proof.tone(front, 50)) {
        ASSERT_FALSE(r.surround);
        ASSERT_FALSE(r.height);
    }
    const RadarResult stereo = proof.analyser.result();
    EXPECT_EQ(stereo.strongest, direction::kLeft);
    EXPECT_NEAR(stereo.directions[direction::kLeft], 0.5f * kSqrtHalf, 1e-5f);
    EXPECT_NEAR(stereo.directions[direction::kRight], 0.3f * kSqrtHalf, 1e-5f);
    for (std::int32_t d : kNotStereo) {
        EXPECT_EQ(stereo.directions[d], 0.0f);
    }

    // Without proof the same stream is taken at its word: front left and right are diagonal.
    Feed trusting(8, kMask8, false);
    const RadarResult surround = trusting.tone(front, 50).back();
    EXPECT_TRUE(surround.surround);
    EXPECT_EQ(surround.strongest, direction::kFrontLeft);
    EXPECT_NEAR(surround.directions[direction::kFrontLeft], 0.5f * kSqrtHalf, 1e-5f);
    EXPECT_NEAR(surround.directions[direction::kFrontRight], 0.3f * kSqrtHalf, 1e-5f);
    EXPECT_EQ(surround.directions[direction::kLeft], 0.0f);
    EXPECT_EQ(surround.directions[direction::kRight], 0.0f);
}

struct EvidenceCase {
    const char* name;
    std::uint32_t channels;
    std::uint32_t mask;
    float front;  // amplitude on front left and front right
    std::uint32_t extra;
    float amplitude;
    bool surround;
    bool height;
};

TEST(DirectionAnalyser, EnergyBeyondTheFrontPairProvesSurroundUntilReset) {
    const EvidenceCase cases[] = {
        {"7.1 side", 8, kMask8, 0.5f, kSideLeft, 0.2f, true, false},
        {"7.1 centre", 8, kMask8, 0.5f, kFrontCentre, 0.2f, true, false},
        {"7.1 faint side bleed", 8, kMask8, 0.5f, kSideLeft, 0.05f, false, false},
        {"7.1 low frequency", 8, kMask8, 0.5f, kLowFrequency, 0.5f, false, false},
        // Alone on a side, a whisper below 6e-6 of energy per frame proves nothing.
        {"7.1 side whisper", 8, kMask8, 0.0f, kSideLeft, 0.003f, false, false},
        {"7.1 side murmur", 8, kMask8, 0.0f, kSideLeft, 0.004f, true, false},
        {"7.1.4 side", 12, kMask12, 0.5f, kSideRight, 0.2f, true, false},
        {"7.1.4 top", 12, kMask12, 0.5f, kTopBackLeft, 0.2f, true, true},
        {"7.1.4 faint top", 12, kMask12, 0.5f, kTopBackLeft, 0.1f, false, false},
    };
    for (const EvidenceCase& c : cases) {
        Feed feed(c.channels, c.mask, true);
        const auto front = amplitudes(c.channels, {{kFrontLeft, c.front}, {kFrontRight, c.front}});
        auto withExtra = front;
        withExtra[c.extra] = c.amplitude;
        const RadarResult proven = feed.tone(withExtra, 10).back();
        EXPECT_EQ(proven.surround, c.surround) << c.name;
        EXPECT_EQ(proven.height, c.height) << c.name;
        EXPECT_EQ(proven.upperLevel > 0.0f, c.height) << c.name << ": upper level without height";

        // Sticky: the extra channel falling silent changes nothing.
        for (const RadarResult& r : feed.tone(front, 100)) {
            ASSERT_EQ(r.surround, c.surround) << c.name;
            ASSERT_EQ(r.height, c.height) << c.name;
        }

        feed.analyser.reset();
        EXPECT_EQ(feed.analyser.result(), RadarResult{}) << c.name;
        const RadarResult afterReset = feed.tone(front, 10).back();
        EXPECT_FALSE(afterReset.surround) << c.name;
        EXPECT_FALSE(afterReset.height) << c.name;
        EXPECT_EQ(afterReset.strongest, direction::kNone) << c.name << ": balanced front pair";
    }
}

struct PhantomCase {
    const char* name;
    std::uint32_t channels;
    std::uint32_t mask;
    std::vector<std::pair<std::uint32_t, float>> drive;
    std::int32_t strongest;
};

TEST(DirectionAnalyser, BalancedPairsReadAsThePhantomCentre) {
    constexpr std::uint32_t kMaskBackCentre = 0x73F;  // 7.1 plus back centre (channel 6)
    const PhantomCase cases[] = {
        {"rear pair", 8, kMask8, {{kBackLeft, 0.3f}, {kBackRight, 0.3f}}, direction::kRear},
        {"rear pair within 16 %",
         8,
         kMask8,
         {{kBackLeft, 0.3f}, {kBackRight, 0.26f}},
         direction::kRear},
        {"rear pair apart",
         8,
         kMask8,
         {{kBackLeft, 0.3f}, {kBackRight, 0.2f}},
         direction::kRearLeft},
        {"7.1.4 rear pair", 12, kMask12, {{kBackLeft, 0.3f}, {kBackRight, 0.3f}}, direction::kRear},
        {"front pair", 8, kMask8, {{kFrontLeft, 0.3f}, {kFrontRight, 0.3f}}, direction::kFront},
        {"front pair apart",
         8,
         kMask8,
         {{kFrontLeft, 0.2f}, {kFrontRight, 0.3f}},
         direction::kFrontRight},
        {"even sides: the lower role",
         8,
         kMask8,
         {{kSideLeft, 0.3f}, {kSideRight, 0.3f}},
         direction::kRight},
        // A real back-centre speaker: an even rear pair is just a tie, which the lower role wins.
        {"back centre present",
         9,
         kMaskBackCentre,
         {{kBackLeft, 0.3f}, {kBackRight, 0.3f}},
         direction::kRearRight},
    };
    for (const PhantomCase& c : cases) {
        Feed feed(c.channels, c.mask, false);
        const RadarResult r = feed.tone(amplitudes(c.channels, c.drive), 20).back();
        EXPECT_EQ(r.strongest, c.strongest) << c.name;
        if (c.strongest == direction::kFront || c.strongest == direction::kRear) {
            EXPECT_NEAR(r.directions[c.strongest], 0.3f * kSqrtHalf, 1e-5f) << c.name;
        }
    }
}

TEST(DirectionAnalyser, LouderUpperLayerReadsAsAbove) {
    Feed feed(12, kMask12, true);
    const RadarResult r =
        feed.tone(amplitudes(12, {{kFrontLeft, 0.2f}, {kTopFrontLeft, 0.4f}, {kSideRight, 0.1f}}),
                  20)
            .back();
    EXPECT_TRUE(r.height);
    EXPECT_EQ(r.strongest, direction::kFrontLeft);
    EXPECT_TRUE(r.strongestAbove);
    EXPECT_NEAR(r.directions[direction::kFrontLeft], 0.4f * kSqrtHalf, 1e-5f);
    EXPECT_NEAR(r.directions[direction::kRight], 0.1f * kSqrtHalf, 1e-5f);
    EXPECT_NEAR(r.upperLevel, 0.4f * kSqrtHalf, 1e-5f);

    Feed overhead(7, kMaskTopCentre, true);
    const RadarResult top =
        overhead.tone(amplitudes(7, {{kFrontLeft, 0.1f}, {6, 0.3f}}), 20).back();
    EXPECT_TRUE(top.height);
    EXPECT_EQ(top.strongest, direction::kOverhead);
    EXPECT_TRUE(top.strongestAbove);
    EXPECT_NEAR(top.upperLevel, 0.3f * kSqrtHalf, 1e-5f);
    // Overhead has no horizontal slot.
    EXPECT_NEAR(top.directions[direction::kFrontLeft], 0.1f * kSqrtHalf, 1e-5f);
}

TEST(DirectionAnalyser, LevelsFallBackByAQuarterPerBlock) {
    Feed feed(2, 3);
    feed.tone({0.4f, 0.0f}, 10);
    const auto decay = feed.tone({0.0f, 0.0f}, 3);
    float expected = 0.4f * kSqrtHalf;
    for (const RadarResult& r : decay) {
        expected *= 0.76f;
        EXPECT_NEAR(r.directions[direction::kLeft], expected, 1e-5f);
    }
}

TEST(DirectionAnalyser, ShortClickShowsAStepThirtyMillisecondsLaterFor380Ms) {
    Feed feed(2, 3);
    const auto results = feed.burst({0.3f, 0.0f}, 20, 1, 80);
    EXPECT_EQ(stepBlocks(results), range(23, 60));
    for (int block : range(23, 60)) {
        EXPECT_EQ(results[block].step, direction::kLeft);
        EXPECT_FALSE(results[block].stepAbove);
        EXPECT_GE(results[block].confidence, 0.36f);
        EXPECT_LE(results[block].confidence, 0.88f);
    }
    EXPECT_EQ(results[61].step, direction::kNone);
}

struct BurstCase {
    int length;     // blocks
    int firstStep;  // block after the burst's start at which the step shows, -1 for none
};

TEST(DirectionAnalyser, OnlyBurstsThatDecayWithin140MsAreSteps) {
    const BurstCase cases[] = {{1, 3}, {2, 3}, {3, 3}, {10, 10}, {14, 14}, {15, -1}, {200, -1}};
    for (const BurstCase& c : cases) {
        Feed feed(2, 3);
        const auto steps = stepBlocks(feed.burst({0.3f, 0.0f}, 20, c.length, 260));
        if (c.firstStep < 0) {
            EXPECT_TRUE(steps.empty()) << c.length << " blocks";
        } else {
            EXPECT_EQ(steps, range(20 + c.firstStep, 20 + c.firstStep + 37))
                << c.length << " blocks";
        }
    }
}

TEST(DirectionAnalyser, LoudBurstsAreNotSteps) {
    // Mean square of the left sine over a block: amplitude² / 2 (0.238 and 0.259).
    const std::vector<std::pair<float, bool>> cases = {{0.69f, true}, {0.72f, false}};
    for (const auto& [amplitude, isStep] : cases) {
        Feed feed(2, 3);
        EXPECT_EQ(stepBlocks(feed.burst({amplitude, 0.0f}, 20, 1, 40)).empty(), !isStep)
            << amplitude;
    }
}

struct StepDirectionCase {
    const char* name;
    std::uint32_t channels;
    std::uint32_t mask;
    std::vector<std::pair<std::uint32_t, float>> drive;
    std::int32_t step;
    bool above;
};

TEST(DirectionAnalyser, StepsComeFromTheChannelWhoseBandRoseMost) {
    const StepDirectionCase cases[] = {
        {"stereo right", 2, 3, {{1, 0.3f}}, direction::kRight, false},
        {"stereo centre has no direction", 2, 3, {{0, 0.3f}, {1, 0.3f}}, direction::kNone, false},
        {"7.1 phantom rear",
         8,
         kMask8,
         {{kBackLeft, 0.2f}, {kBackRight, 0.2f}},
         direction::kRear,
         false},
        {"7.1 phantom front",
         8,
         kMask8,
         {{kFrontLeft, 0.2f}, {kFrontRight, 0.2f}},
         direction::kFront,
         false},
        {"7.1 side right", 8, kMask8, {{kSideRight, 0.3f}}, direction::kRight, false},
        {"7.1 even sides: the lower role",
         8,
         kMask8,
         {{kSideLeft, 0.2f}, {kSideRight, 0.2f}},
         direction::kRight,
         false},
        {"7.1.4 top front left", 12, kMask12, {{kTopFrontLeft, 0.3f}}, direction::kFrontLeft, true},
        {"7.1.4 top back right", 12, kMask12, {{kTopBackRight, 0.3f}}, direction::kRearRight, true},
    };
    for (const StepDirectionCase& c : cases) {
        Feed feed(c.channels, c.mask, false);
        const auto results = feed.burst(amplitudes(c.channels, c.drive), 20, 1, 30);
        const RadarResult& shown = results[23];
        EXPECT_GE(shown.confidence, 0.36f) << c.name;
        EXPECT_EQ(shown.step, c.step) << c.name;
        EXPECT_EQ(shown.stepAbove, c.above) << c.name;
    }
}

// A run of blocks of the left 1 kHz sine at one amplitude.
struct Segment {
    float amplitude;
    int blocks;
};

// Confidence shown three blocks after a one-block left click that follows `before`; the
// blocks after the click continue at `after`.
float clickConfidence(std::int32_t game, const std::vector<Segment>& before, float click,
                      float after) {
    Feed feed(2, 3, true, game);
    for (const Segment& segment : before) {
        feed.tone({segment.amplitude, 0.0f}, segment.blocks);
    }
    feed.tone({click, 0.0f}, 1);
    return feed.tone({after, 0.0f}, 3).back().confidence;
}

// Naive double-precision model of the same scene: the two one-pole filters, the block sums, the
// running band average and the confidence rule for the click block.
double referenceConfidence(double threshold, const std::vector<Segment>& before, float click) {
    const double lowCoefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 260.0 / kRate);
    const double highCoefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * 3000.0 / kRate);
    std::vector<float> blocks;
    for (const Segment& segment : before) {
        blocks.insert(blocks.end(), segment.blocks, segment.amplitude);
    }
    blocks.push_back(click);
    double low = 0.0;
    double high = 0.0;
    double average = 0.002;
    double band = 0.0;
    double full = 0.0;
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        band = 0.0;
        full = 0.0;
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            const double x = sine(blocks[block], i);
            low += (x - low) * lowCoefficient;
            high += (x - high) * highCoefficient;
            band += (high - low) * (high - low);
            full += x * x;
        }
        if (block + 1 == blocks.size()) break;  // the click is judged by the average so far
        const double rms = std::sqrt(band / kBlock);
        average += (rms - average) * (average > rms ? 0.12 : 0.018);
    }
    const double rms = std::sqrt(band / kBlock);
    const double ratio = rms / std::max(average, 0.001);
    const double share = band / full;
    return std::clamp((ratio - threshold) * 0.11 + 0.36 + (share - 0.32) * 0.26, 0.36, 0.88);
}

TEST(DirectionAnalyser, GamesSetTheStepThreshold) {
    // Five times a settled background: the confidence stays between its bounds.
    const std::vector<Segment> background = {{0.02f, 400}};
    const std::vector<std::pair<std::int32_t, double>> thresholds = {
        {0, 2.8}, {1, 2.6}, {2, 2.4}, {3, 3.3}, {4, 2.8}, {-3, 2.8}, {9, 2.8}};
    for (const auto& [game, threshold] : thresholds) {
        const double expected = referenceConfidence(threshold, background, 0.1f);
        ASSERT_GT(expected, 0.5);
        ASSERT_LT(expected, 0.8);
        // Float block sums against the double model agree to about 1e-7 here.
        EXPECT_NEAR(clickConfidence(game, background, 0.1f, 0.02f), expected, 2e-6)
            << "game " << game;
    }

    // A click about 2.7 times the background passes only the two lowest thresholds.
    const std::vector<std::pair<std::int32_t, bool>> passes = {
        {0, false}, {1, true}, {2, true}, {3, false}, {4, false}};
    for (const auto& [game, isStep] : passes) {
        EXPECT_EQ(clickConfidence(game, background, 0.055f, 0.02f) > 0.0f, isStep)
            << "game " << game;
    }
}

struct SceneCase {
    const char* name;
    std::vector<Segment> before;
    float click;
    float after;
    bool isStep;
};

TEST(DirectionAnalyser, StepNeedsASuddenRiseOverTheRunningBandAverage) {
    const SceneCase cases[] = {
        // The average starts at 0.002 and never counts below 0.001 (linear band RMS); a step
        // must also exceed 0.004.
        {"faint click at once", {}, 0.0085f, 0.0f, false},
        {"faint click after silence", {{0.0f, 30}}, 0.0085f, 0.0f, true},
        {"fainter than any step", {{0.0f, 30}}, 0.006f, 0.0f, false},
        // After a loud scene the average falls 12 % per block: about 15 blocks to pass 2.8.
        {"loud scene, 14 quiet blocks", {{0.7f, 300}, {0.0f, 14}}, 0.3f, 0.0f, false},
        {"loud scene, 17 quiet blocks", {{0.7f, 300}, {0.0f, 17}}, 0.3f, 0.0f, true},
        // A new scene raises it 1.8 % per block: about 120 blocks until the click is masked.
        {"scene for 100 blocks", {{0.1f, 100}}, 0.25f, 0.1f, true},
        {"scene for 140 blocks", {{0.1f, 140}}, 0.25f, 0.1f, false},
        // Far above the average but only 1.5 times the block before: a swell, not a step.
        {"swell", {{0.02f, 400}, {0.05f, 1}}, 0.075f, 0.02f, false},
        {"jump", {{0.02f, 400}, {0.05f, 1}}, 0.09f, 0.02f, true},
    };
    for (const SceneCase& c : cases) {
        const float confidence = clickConfidence(0, c.before, c.click, c.after);
        EXPECT_EQ(confidence > 0.0f, c.isStep) << c.name;
        if (c.isStep) {
            EXPECT_NEAR(confidence, referenceConfidence(2.8, c.before, c.click), 2e-6) << c.name;
        }
    }
}

TEST(DirectionAnalyser, StepIsConfirmedOnceTheBurstFallsBelow58PercentOfItsPeak) {
    const std::vector<std::pair<float, bool>> cases = {{0.565f, true}, {0.595f, false}};
    for (const auto& [tail, isStep] : cases) {
        Feed feed(2, 3);
        feed.tone({0.3f, 0.0f}, 1);
        EXPECT_EQ(stepBlocks(feed.tone({0.3f * tail, 0.0f}, 20)).empty(), !isStep) << tail;
    }
}

TEST(DirectionAnalyser, CooldownIgnoresClicksWithin90MsAndALaterStepRestartsTheHold) {
    const std::vector<std::pair<int, int>> cases = {
        {31, 60},  // cooldown still running: the first step's hold ends as usual
        {32, 72},  // cooldown over: the second step is confirmed at 35 and held 38 blocks
    };
    for (const auto& [second, lastShown] : cases) {
        Feed feed(2, 3);
        std::vector<RadarResult> results = feed.burst({0.3f, 0.0f}, 20, 1, second);
        const auto rest = feed.burst({0.0f, 0.3f}, 0, 1, 80);
        results.insert(results.end(), rest.begin(), rest.end());
        EXPECT_EQ(stepBlocks(results), range(23, lastShown)) << "second click at " << second;
        EXPECT_EQ(results[40].step, second == 32 ? direction::kRight : direction::kLeft)
            << "second click at " << second;
    }
}

TEST(DirectionAnalyser, NonFiniteSamplesAreSilenceAndLoudSamplesAreClamped) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    // Quiet noise with a 1 kHz click every 170 ms, spiked with out-of-range and non-finite samples.
    constexpr int kBlocks = 200;
    std::vector<float> samples(2 * kBlocks * kBlock);
    constexpr std::array<float, 5> kSpecials = {kNan, kInf, -kInf, 1.7f, -2.5f};
    std::mt19937 rng(0x5EED);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint64_t frame = i / 2;
        const float click = frame / kBlock % 17 == 5 ? sine(0.3f, frame) : 0.0f;
        const std::uint32_t pick = rng() % 200;  // 2.5 % of samples are special
        samples[i] = pick < kSpecials.size() ? kSpecials[pick] : click + noise(rng);
    }
    auto raw = [&](std::uint32_t c, std::uint64_t frame) { return samples[frame * 2 + c]; };
    auto sanitised = [&](std::uint32_t c, std::uint64_t frame) {
        const float x = raw(c, frame);
        return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    };
    Feed rawFeed(2, 3);
    Feed cleanFeed(2, 3);
    const auto rawResults = rawFeed.play(kBlocks, raw);
    const auto cleanResults = cleanFeed.play(kBlocks, sanitised);
    ASSERT_EQ(rawResults.size(), cleanResults.size());
    for (std::size_t i = 0; i < rawResults.size(); ++i) {
        ASSERT_EQ(rawResults[i], cleanResults[i]) << "block " << i;
    }
    EXPECT_FALSE(stepBlocks(rawResults).empty()) << "the clicks exercise the step detector";

    Feed silent(2, 3);
    for (const RadarResult& r :
         silent.play(5, [&](std::uint32_t c, std::uint64_t) { return c == 0 ? kNan : kInf; })) {
        EXPECT_EQ(r, RadarResult{});
    }
}

TEST(DirectionAnalyser, ResetStartsAFreshPictureButKeepsTheRoles) {
    const auto quietScene = amplitudes(
        8, {{kFrontLeft, 0.04f}, {kFrontRight, 0.02f}, {kSideLeft, 0.03f}, {kBackRight, 0.03f}});
    const auto quietFront = amplitudes(8, {{kFrontLeft, 0.05f}, {kFrontRight, 0.02f}});

    Feed used(8, kMask8);
    ASSERT_TRUE(used.tone(quietScene, 20).back().surround);
    used.tone(amplitudes(8, {{kFrontRight, 0.3f}}), 1);  // a step candidate, loud levels
    used.analyser.reset();
    EXPECT_EQ(used.analyser.result(), RadarResult{});

    // Levels, filters, evidence and the candidate start over, so the picture matches a fresh one.
    Feed fresh(8, kMask8);
    const auto afterReset = used.tone(quietFront, 45);
    const auto fromFresh = fresh.tone(quietFront, 45);
    for (std::size_t i = 0; i < afterReset.size(); ++i) {
        ASSERT_EQ(afterReset[i].directions, fromFresh[i].directions) << "block " << i;
        ASSERT_EQ(afterReset[i].strongest, fromFresh[i].strongest) << "block " << i;
        ASSERT_FALSE(afterReset[i].surround) << "block " << i;
    }
    EXPECT_TRUE(stepBlocks(afterReset).empty()) << "the candidate ended with the reset";
    EXPECT_EQ(afterReset.back().strongest, direction::kLeft) << "the roles survive the reset";
}

TEST(DirectionAnalyser, ResetForgetsThePreviousBlock) {
    // A right click just before the reset must not make an even click just after it look like
    // a rise on the left only, nor hide it as no rise at all.
    Feed feed(2, 3);
    feed.burst({0.0f, 0.3f}, 20, 1, 21);
    feed.analyser.reset();
    const auto results = feed.burst({0.2f, 0.2f}, 0, 1, 4);
    EXPECT_GT(results[3].confidence, 0.0f);
    EXPECT_EQ(results[3].step, direction::kNone);
}

TEST(DirectionAnalyser, ResetStartsTheFiltersFromRest) {
    // Two scenes that differ only in sign leave the same band average but opposite filter states;
    // once reset, the same click must read the same (an unclamped confidence shows any residue).
    std::vector<float> confidences;
    for (const float sign : {1.0f, -1.0f}) {
        Feed feed(2, 3);
        feed.tone({0.02f * sign, 0.0f}, 400);
        feed.analyser.reset();
        feed.tone({0.1f, 0.0f}, 1);
        confidences.push_back(feed.tone({0.02f, 0.0f}, 3).back().confidence);
    }
    EXPECT_GT(confidences[0], 0.4f);
    EXPECT_LT(confidences[0], 0.8f);
    EXPECT_EQ(confidences[0], confidences[1]);
}

TEST(DirectionAnalyser, ResetKeepsTheBandAverageSoALoudSceneMasksTheNextClick) {
    const std::vector<float> loud = {0.5f, 0.5f};
    const std::vector<float> click = {0.2f, 0.0f};

    Feed afterLoud(2, 3);
    afterLoud.tone(loud, 300);
    afterLoud.analyser.reset();
    EXPECT_TRUE(stepBlocks(afterLoud.burst(click, 0, 1, 10)).empty());

    Feed fresh(2, 3);
    EXPECT_FALSE(stepBlocks(fresh.burst(click, 0, 1, 10)).empty());
}

}  // namespace
}  // namespace sound
