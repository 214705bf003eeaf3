#include "host/radar/direction_analyser.h"

#include <algorithm>
#include <cmath>

namespace sound {
namespace {

using Role = DirectionAnalyser::Role;
using RoleValues = std::array<float, DirectionAnalyser::kRoleCount>;

static_assert(Role::kNoRole == direction::kNone, "no role reads as no direction");

// Role of each Windows speaker bit 0..17; the low-frequency channel carries no direction.
constexpr std::array<Role, DirectionAnalyser::kMaxChannels> kSpeakerRoles{
    Role::kFrontLeft,        // front left
    Role::kFrontRight,       // front right
    Role::kFront,            // front centre
    Role::kNoRole,           // low frequency
    Role::kRearLeft,         // back left
    Role::kRearRight,        // back right
    Role::kFrontLeft,        // front left of centre
    Role::kFrontRight,       // front right of centre
    Role::kRear,             // back centre
    Role::kLeft,             // side left
    Role::kRight,            // side right
    Role::kTopCentre,        // top centre
    Role::kUpperFrontLeft,   // top front left
    Role::kUpperFront,       // top front centre
    Role::kUpperFrontRight,  // top front right
    Role::kUpperRearLeft,    // top back left
    Role::kUpperRear,        // top back centre
    Role::kUpperRearRight,   // top back right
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

// Whether a role lies in the upper layer (the top centre included).
bool isAbove(Role role) noexcept {
    return role >= Role::kUpperFront;
}

// Direction index of a role: upper roles fold onto the direction they lean to, the top centre is
// overhead, and a horizontal role (or none) already is its direction.
std::int32_t directionOfRole(Role role) noexcept {
    if (role == Role::kTopCentre) return direction::kOverhead;
    if (isAbove(role)) return role - Role::kUpperFront;
    return role;
}

// True when two levels are close enough to be heard as one source between their speakers.
bool phantomPair(float a, float b) noexcept {
    return std::min(a, b) > kPhantomBalance * std::max(a, b);
}

// A sound centred between two speakers plays nearly equally on both: `role`, when it is either
// side of the pair and the pair's values are balanced, becomes the centre between them.
Role phantomCentre(Role role, const RoleValues& values, Role right, Role left,
                   Role centre) noexcept {
    if (role != right && role != left) return role;
    return phantomPair(values[right], values[left]) ? centre : role;
}

// Stereo verdict: no role when left and right are nearly equal, else the louder side.
Role stereoSide(float left, float right) noexcept {
    if (std::max(left, right) * kStereoBalance >= std::fabs(left - right)) return Role::kNoRole;
    return left > right ? Role::kLeft : Role::kRight;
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
        roleMap_[0] = Role::kLeft;
        roleMap_[1] = Role::kRight;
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
        const Role role = roleMap_[channel];
        if (role == Role::kNoRole) continue;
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
    const BlockMeasure block = measureBlock();
    flushFilterStates();
    updateLayoutEvidence(block);

    result_.directions.fill(0.0f);
    RolePick pick = result_.surround ? surroundView(block) : stereoView(block);
    if (block.maxLevel < kAudibleLevel) pick.strongest = Role::kNoRole;
    result_.strongest = directionOfRole(pick.strongest);
    result_.strongestAbove = isAbove(pick.strongest);

    detectStep(block.bandTotal, block.fullTotal, pick.onset);

    fullEnergy_.fill(0.0f);
    bandEnergy_.fill(0.0f);
}

// Sums the block's energies, takes each role's onset and decaying level, and finds the loudest
// and the most suddenly rising role.
DirectionAnalyser::BlockMeasure DirectionAnalyser::measureBlock() noexcept {
    const float frames = static_cast<float>(blockLength_);
    BlockMeasure block;
    float largestOnset = 0.0f;
    for (std::int32_t index = 0; index < kRoleCount; ++index) {
        const auto role = static_cast<Role>(index);
        block.fullTotal += fullEnergy_[role];
        block.bandTotal += bandEnergy_[role];
        if (isAbove(role)) {
            block.upperEnergy += fullEnergy_[role];
        } else if (role != Role::kFrontRight && role != Role::kFrontLeft) {
            block.extraEnergy += fullEnergy_[role];
        }
        const float fullRms = std::sqrt(fullEnergy_[role] / frames);
        const float bandRms = std::sqrt(bandEnergy_[role] / frames);
        block.onset[role] = std::max(bandRms - previousBandLevel_[role], 0.0f);
        previousBandLevel_[role] = bandRms;
        // Strictly greater: ties keep the lower role.
        if (block.onset[role] > largestOnset) {
            largestOnset = block.onset[role];
            block.onsetRole = role;
        }
        level_[role] = std::max(level_[role] * kLevelDecay, fullRms);
        if (level_[role] > block.maxLevel) {
            block.maxLevel = level_[role];
            block.strongestRole = role;
        }
    }
    return block;
}

// Flushes tiny filter states so that a silent channel becomes skippable again.
void DirectionAnalyser::flushFilterStates() noexcept {
    for (std::uint32_t channel = 0; channel < channelCount_; ++channel) {
        if (std::fabs(lowState_[channel]) < kStateFloor) lowState_[channel] = 0.0f;
        if (std::fabs(highState_[channel]) < kStateFloor) highState_[channel] = 0.0f;
    }
}

// Surround and height count once the signal has shown them (sticky until a reset), unless the
// declared layout is trusted; the upper level is reported only with height.
void DirectionAnalyser::updateLayoutEvidence(const BlockMeasure& block) noexcept {
    const float evidenceFloor = static_cast<float>(blockLength_) * kEvidenceFloorPerFrame;
    if (block.extraEnergy > std::max(block.fullTotal * kSurroundShare, evidenceFloor)) {
        surroundSeen_ = true;
    }
    if (block.upperEnergy > std::max(block.fullTotal * kHeightShare, evidenceFloor)) {
        heightSeen_ = true;
    }

    result_.surround = layoutValid_ && (!requireLayoutProof_ || surroundSeen_ || heightSeen_);
    result_.height = heightLayout_ && (!requireLayoutProof_ || heightSeen_);
    float upperLevel = 0.0f;
    if (result_.height) {
        for (std::int32_t role = Role::kUpperFront; role < kRoleCount; ++role) {
            upperLevel = std::max(upperLevel, level_[role]);
        }
    }
    result_.upperLevel = upperLevel;
}

// Every direction shows the louder of its horizontal and upper roles; balanced pairs read as the
// centre between them, which then shows the loudest level.
DirectionAnalyser::RolePick DirectionAnalyser::surroundView(const BlockMeasure& block) noexcept {
    for (std::int32_t d = 0; d < static_cast<std::int32_t>(direction::kHorizontalCount); ++d) {
        const float upper = level_[Role::kUpperFront + d];
        result_.directions[d] = upper > level_[d] ? upper : level_[d];
    }
    const RolePick pick =
        resolvePhantomCentres(block.onset, RolePick{block.strongestRole, block.onsetRole});
    if (pick.strongest == Role::kFront || pick.strongest == Role::kRear) {
        result_.directions[pick.strongest] = block.maxLevel;
    }
    return pick;
}

// Only left and right are shown: a valid layout's front pair, otherwise the plain left and right
// channels; a nearly even balance has no direction.
DirectionAnalyser::RolePick DirectionAnalyser::stereoView(const BlockMeasure& block) noexcept {
    const Role leftRole = layoutValid_ ? Role::kFrontLeft : Role::kLeft;
    const Role rightRole = layoutValid_ ? Role::kFrontRight : Role::kRight;
    const float left = level_[leftRole];
    const float right = level_[rightRole];
    result_.directions[direction::kLeft] = left;
    result_.directions[direction::kRight] = right;
    return RolePick{stereoSide(left, right),
                    stereoSide(block.onset[leftRole], block.onset[rightRole])};
}

// The rear pair (only without a back-centre speaker, which would carry a centred rear sound
// itself) reads as the rear, the front pair as the front; levels decide the strongest role,
// onsets the onset role.
DirectionAnalyser::RolePick DirectionAnalyser::resolvePhantomCentres(const RoleValues& onset,
                                                                     RolePick pick) const noexcept {
    if (phantomRear_) {
        pick.strongest =
            phantomCentre(pick.strongest, level_, Role::kRearRight, Role::kRearLeft, Role::kRear);
        pick.onset =
            phantomCentre(pick.onset, onset, Role::kRearRight, Role::kRearLeft, Role::kRear);
    }
    pick.strongest =
        phantomCentre(pick.strongest, level_, Role::kFrontRight, Role::kFrontLeft, Role::kFront);
    pick.onset =
        phantomCentre(pick.onset, onset, Role::kFrontRight, Role::kFrontLeft, Role::kFront);
    return pick;
}

// A step is a short band-limited burst well above the running band average that falls back
// below 58 % of its peak within 30..140 ms.
void DirectionAnalyser::detectStep(float bandTotal, float fullTotal, Role onsetRole) noexcept {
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
            result_.stepAbove = isAbove(candidateRole_);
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
        result_.step = direction::kNone;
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
