#include "host/radar/direction_analyser.h"

#include <algorithm>
#include <cmath>

namespace sound {
namespace {

// Role of each Windows speaker bit 0..17 (-1: the low-frequency channel carries no direction).
constexpr std::array<std::int32_t, DirectionAnalyser::kMaxChannels> kSpeakerRoles{
    7,   // front left
    1,   // front right
    0,   // front centre
    -1,  // low frequency
    5,   // back left
    3,   // back right
    7,   // front left of centre
    1,   // front right of centre
    4,   // back centre
    6,   // side left
    2,   // side right
    16,  // top centre
    15,  // top front left
    8,   // top front centre
    9,   // top front right
    13,  // top back left
    12,  // top back centre
    11,  // top back right
};

constexpr std::uint32_t kSpeakerFrontLeft = 0x1;
constexpr std::uint32_t kSpeakerFrontRight = 0x2;
constexpr std::uint32_t kSpeakerBackCentre = 0x100;
// Any speaker beyond the front pair and the low-frequency channel: front centre, back, side, top.
constexpr std::uint32_t kSpeakersBeyondStereo = 0x3FF34;
// Top centre and the six top front/back speakers (bits 11..17).
constexpr std::uint32_t kSpeakersTop = 0x3F800;

// Step ratio thresholds per game id: none, Warzone, Counter-Strike 2, Dota 2, Deadlock.
constexpr std::array<float, 5> kStepThresholds{2.8f, 2.6f, 2.4f, 3.3f, 2.8f};

constexpr std::int32_t kStereoLeftRole = 6;
constexpr std::int32_t kStereoRightRole = 2;
constexpr std::int32_t kTopCentreRole = 16;
constexpr std::int32_t kOverhead = 8;

constexpr float kLowCornerRadians = 1633.6282f;   // 2π · 260 Hz, rad/s
constexpr float kHighCornerRadians = 18849.557f;  // 2π · 3000 Hz, rad/s
constexpr float kLevelDecay = 0.76f;              // per 10 ms block: the level's fall-back
constexpr float kStateFloor = 1e-12f;             // filter states below this are flushed to 0
constexpr float kEvidenceFloorPerFrame = 6e-6f;   // energy per frame that proves a channel
constexpr float kSurroundShare = 0.035f;          // share of energy outside the front pair
constexpr float kHeightShare = 0.06f;             // share of energy in the upper layer
constexpr float kPhantomBalance = 0.84f;          // weaker/stronger level of a phantom pair
constexpr float kStereoBalance = 0.16f;           // |left − right| / louder that reads central
constexpr float kAudibleLevel = 0.0015f;          // linear RMS (about −56 dBFS)
constexpr float kMinimumStepBand = 0.004f;        // linear band RMS a step must exceed
constexpr float kStepRise = 1.65f;                // band rise over the previous block
constexpr float kMinimumBandShare = 0.32f;        // band energy / full energy of a step
constexpr float kMaximumStepMeanSquare = 0.25f;   // louder blocks are explosions, not steps
constexpr float kStepDecay = 0.58f;               // fall from the peak that confirms a step
constexpr std::uint32_t kMinimumStepBlocks = 3;   // 30 ms before a step can be confirmed
constexpr std::uint32_t kMaximumStepBlocks = 14;  // 140 ms before a candidate is dropped
constexpr std::int32_t kStepHoldBlocks = 38;      // 380 ms of step display
constexpr std::int32_t kStepCooldownBlocks = 9;   // 90 ms before a new candidate may start
constexpr float kBandAverageFall = 0.12f;         // per block, when the band gets quieter
constexpr float kBandAverageRise = 0.018f;        // per block, when the band gets louder

// Direction index of a role: upper roles fold onto their horizontal direction, top centre is
// overhead.
std::int32_t directionOfRole(std::int32_t role) noexcept {
    if (role == kTopCentreRole) return kOverhead;
    if (role >= 8) return role - 8;
    return role;
}

// True when two levels are close enough to be heard as one source between their speakers.
bool phantomPair(float a, float b) noexcept {
    return std::min(a, b) > kPhantomBalance * std::max(a, b);
}

// Stereo verdict: -1 when left and right are nearly equal, else the louder side's direction.
std::int32_t stereoSide(float left, float right) noexcept {
    if (std::max(left, right) * kStereoBalance >= std::fabs(left - right)) return -1;
    return left > right ? kStereoLeftRole : kStereoRightRole;
}

}  // namespace

void DirectionAnalyser::initialise(std::uint32_t sampleRate, std::uint32_t channels,
                                   std::uint32_t channelMask, std::int32_t gameId,
                                   bool requireLayoutProof) noexcept {
    *this = DirectionAnalyser{};
    blockLength_ = std::max<std::uint32_t>(sampleRate / 100, 1);  // 10 ms
    channelCount_ = std::min(channels, kMaxChannels);
    game_ = std::clamp<std::int32_t>(gameId, 0, 4);
    const float rate = static_cast<float>(sampleRate);
    lowCoefficient_ = 1.0f - std::exp(-(kLowCornerRadians / rate));
    highCoefficient_ = 1.0f - std::exp(-(kHighCornerRadians / rate));
    requireLayoutProof_ = requireLayoutProof;

    if (channels == 2) {
        roleMap_[0] = kStereoLeftRole;
        roleMap_[1] = kStereoRightRole;
        return;
    }
    if (channels < 2) return;

    // Each set mask bit, from bit 0 upward, belongs to the next channel in stream order.
    std::uint32_t found = 0;
    for (std::uint32_t bit = 0; bit < 32 && found < channelCount_; ++bit) {
        if ((channelMask >> bit & 1u) == 0) continue;
        if (bit < kMaxChannels) roleMap_[found] = kSpeakerRoles[bit];
        ++found;
    }

    const bool frontPair =
        (channelMask & kSpeakerFrontLeft) != 0 && (channelMask & kSpeakerFrontRight) != 0;
    layoutValid_ = found == channels && frontPair && (channelMask & kSpeakersBeyondStereo) != 0;
    heightLayout_ = layoutValid_ && (channelMask & kSpeakersTop) != 0;
    phantomRear_ = layoutValid_ && (channelMask & kSpeakerBackCentre) == 0;
    result_.surround = layoutValid_ && !requireLayoutProof_;
    result_.height = heightLayout_ && !requireLayoutProof_;

    // A stream whose channels cannot all be placed is not analysed at all.
    if (!layoutValid_) roleMap_ = kNoRoles;
}

bool DirectionAnalyser::processFrame(const float* frame) noexcept {
    for (std::uint32_t channel = 0; channel < channelCount_; ++channel) {
        const std::int32_t role = roleMap_[channel];
        if (role < 0) continue;
        float x = frame[channel];
        float& low = lowState_[channel];
        float& high = highState_[channel];
        // Silence on a settled channel changes nothing; skipping it keeps idle games cheap.
        if (x == 0.0f && low == 0.0f && high == 0.0f) continue;
        x = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
        low += (x - low) * lowCoefficient_;
        high += (x - high) * highCoefficient_;
        const float band = high - low;  // 260..3000 Hz, where footsteps live
        bandEnergy_[role] += band * band;
        fullEnergy_[role] += x * x;
    }
    ++frameCounter_;
    if (frameCounter_ < blockLength_) return false;
    analyseBlock();
    return true;
}

void DirectionAnalyser::analyseBlock() noexcept {
    frameCounter_ = 0;
    const float frames = static_cast<float>(blockLength_);

    float fullTotal = 0.0f;
    float bandTotal = 0.0f;
    float upperEnergy = 0.0f;
    float extraEnergy = 0.0f;  // outside the front-left/front-right pair
    std::array<float, kRoleCount> onset{};
    float largestOnset = 0.0f;
    float maxLevel = 0.0f;
    std::int32_t onsetRole = -1;
    std::int32_t strongestRole = -1;
    for (std::int32_t role = 0; role < kRoleCount; ++role) {
        fullTotal += fullEnergy_[role];
        bandTotal += bandEnergy_[role];
        if (role >= 8) {
            upperEnergy += fullEnergy_[role];
        } else if (role != 1 && role != 7) {
            extraEnergy += fullEnergy_[role];
        }
        const float fullRms = std::sqrt(fullEnergy_[role] / frames);
        const float bandRms = std::sqrt(bandEnergy_[role] / frames);
        onset[role] = std::max(bandRms - previousBandLevel_[role], 0.0f);
        previousBandLevel_[role] = bandRms;
        // Strictly greater: ties keep the lower role.
        if (onset[role] > largestOnset) {
            largestOnset = onset[role];
            onsetRole = role;
        }
        level_[role] = std::max(level_[role] * kLevelDecay, fullRms);
        if (level_[role] > maxLevel) {
            maxLevel = level_[role];
            strongestRole = role;
        }
    }

    // Flush tiny filter states so that a silent channel becomes skippable again.
    for (std::uint32_t channel = 0; channel < channelCount_; ++channel) {
        if (std::fabs(lowState_[channel]) < kStateFloor) lowState_[channel] = 0.0f;
        if (std::fabs(highState_[channel]) < kStateFloor) highState_[channel] = 0.0f;
    }

    const float evidenceFloor = frames * kEvidenceFloorPerFrame;
    if (extraEnergy > std::max(fullTotal * kSurroundShare, evidenceFloor)) surroundSeen_ = true;
    if (upperEnergy > std::max(fullTotal * kHeightShare, evidenceFloor)) heightSeen_ = true;

    result_.surround = layoutValid_ && (!requireLayoutProof_ || surroundSeen_ || heightSeen_);
    result_.height = heightLayout_ && (!requireLayoutProof_ || heightSeen_);
    float upperLevel = 0.0f;
    if (result_.height) {
        for (std::int32_t role = 8; role < kRoleCount; ++role) {
            upperLevel = std::max(upperLevel, level_[role]);
        }
    }
    result_.upperLevel = upperLevel;

    // Without a back-centre speaker a centred rear sound plays equally on back left and right.
    if (phantomRear_) {
        if ((strongestRole == 3 || strongestRole == 5) && phantomPair(level_[3], level_[5])) {
            strongestRole = 4;
        }
        if ((onsetRole == 3 || onsetRole == 5) && phantomPair(onset[3], onset[5])) onsetRole = 4;
    }

    result_.directions.fill(0.0f);
    if (result_.surround) {
        for (std::int32_t d = 0; d < 8; ++d) {
            result_.directions[d] = level_[d + 8] > level_[d] ? level_[d + 8] : level_[d];
        }
        if ((strongestRole == 1 || strongestRole == 7) && phantomPair(level_[1], level_[7])) {
            strongestRole = 0;
        }
        if ((onsetRole == 1 || onsetRole == 7) && phantomPair(onset[1], onset[7])) onsetRole = 0;
        if (strongestRole == 0 || strongestRole == 4) result_.directions[strongestRole] = maxLevel;
    } else {
        // Stereo view: a valid layout's front pair, otherwise the plain left/right channels.
        const std::int32_t leftRole = layoutValid_ ? 7 : kStereoLeftRole;
        const std::int32_t rightRole = layoutValid_ ? 1 : kStereoRightRole;
        const float left = level_[leftRole];
        const float right = level_[rightRole];
        result_.directions[kStereoLeftRole] = left;
        result_.directions[kStereoRightRole] = right;
        strongestRole = stereoSide(left, right);
        onsetRole = stereoSide(onset[leftRole], onset[rightRole]);
    }

    if (maxLevel < kAudibleLevel) strongestRole = -1;
    result_.strongest = directionOfRole(strongestRole);
    result_.strongestAbove = strongestRole >= 8;

    detectStep(bandTotal, fullTotal, onsetRole);

    fullEnergy_.fill(0.0f);
    bandEnergy_.fill(0.0f);
}

// A step is a short band-limited burst well above the running band average that falls back
// below 58 % of its peak within 30..140 ms.
void DirectionAnalyser::detectStep(float bandTotal, float fullTotal,
                                   std::int32_t onsetRole) noexcept {
    const float frames = static_cast<float>(blockLength_);
    const float band = std::sqrt(bandTotal / frames);
    const float ratio = band / std::max(bandAverage_, 0.001f);       // floor: linear band RMS
    const float bandShare = bandTotal / std::max(fullTotal, 1e-5f);  // floor: block energy
    const float threshold = kStepThresholds[static_cast<std::size_t>(game_)];

    if (hold_ > 0) --hold_;
    if (cooldown_ > 0) --cooldown_;

    if (candidateActive_) {
        ++candidateFrames_;
        candidatePeak_ = std::max(candidatePeak_, band);
        if (candidateFrames_ >= kMinimumStepBlocks && candidatePeak_ * kStepDecay > band) {
            result_.confidence = candidateConfidence_;
            result_.step = directionOfRole(candidateRole_);
            result_.stepAbove = candidateRole_ >= 8;
            cooldown_ = kStepCooldownBlocks;
            hold_ = kStepHoldBlocks;
            candidateActive_ = false;
        }
        if (candidateFrames_ >= kMaximumStepBlocks) candidateActive_ = false;
    } else if (cooldown_ == 0 && band > kMinimumStepBand && band > previousBandTotal_ * kStepRise &&
               ratio > threshold && bandShare > kMinimumBandShare &&
               fullTotal / frames < kMaximumStepMeanSquare) {
        candidateActive_ = true;
        candidateFrames_ = 0;
        candidatePeak_ = band;
        candidateRole_ = onsetRole;
        candidateConfidence_ = std::clamp(
            (ratio - threshold) * 0.11f + 0.36f + (bandShare - kMinimumBandShare) * 0.26f, 0.36f,
            0.88f);
    }

    if (hold_ == 0) {
        result_.confidence = 0.0f;
        result_.step = -1;
        result_.stepAbove = false;
    }

    const float rate = bandAverage_ > band ? kBandAverageFall : kBandAverageRise;
    bandAverage_ += (band - bandAverage_) * rate;
    previousBandTotal_ = band;
}

void DirectionAnalyser::reset() noexcept {
    result_ = RadarResult{};
    frameCounter_ = 0;
    hold_ = 0;
    cooldown_ = 0;
    previousBandTotal_ = 0.0f;
    candidateActive_ = false;
    surroundSeen_ = false;
    heightSeen_ = false;
    lowState_.fill(0.0f);
    highState_.fill(0.0f);
    fullEnergy_.fill(0.0f);
    bandEnergy_.fill(0.0f);
    previousBandLevel_.fill(0.0f);
    level_.fill(0.0f);
}

}  // namespace sound
