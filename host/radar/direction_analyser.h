#pragma once

#include <array>
#include <cstdint>

#include "host/radar/radar_result.h"

namespace sound {

// Turns a game's interleaved audio into the radar's picture: per-direction levels, the strongest
// direction and short footstep-like transients, updated once per 10 ms block.
// Runs on the radar capture thread, one call per frame. Fixed-size state: no allocation, no
// locks, no logging; every member is noexcept.
class DirectionAnalyser {
  public:
    // Most input channels the analyser keeps state for (Windows speaker bits 0..17).
    static constexpr std::uint32_t kMaxChannels = 18;

    // Where a channel's sound comes from. A horizontal role has the index of its direction; an
    // upper role is kUpperFront plus the direction it leans to; several channels may share a role.
    enum Role : std::int32_t {
        kNoRole = -1,  // not analysed (the low-frequency channel, an unplaceable stream)
        kFront = direction::kFront,
        kFrontRight = direction::kFrontRight,
        kRight = direction::kRight,
        kRearRight = direction::kRearRight,
        kRear = direction::kRear,
        kRearLeft = direction::kRearLeft,
        kLeft = direction::kLeft,
        kFrontLeft = direction::kFrontLeft,
        kUpperFront,
        kUpperFrontRight,
        kUpperRight,
        kUpperRearRight,
        kUpperRear,
        kUpperRearLeft,
        kUpperLeft,
        kUpperFrontLeft,
        kTopCentre,  // straight above
    };
    static constexpr std::int32_t kRoleCount = kTopCentre + 1;

    // Prepares for a stream; channelMask is the Windows speaker mask (ignored for 2 channels).
    // gameId selects the step threshold (clamped to 0..4). With requireLayoutProof, surround and
    // height are reported only once the signal has shown energy in those channels.
    void initialise(std::uint32_t sampleRate, std::uint32_t channels, std::uint32_t channelMask,
                    std::int32_t gameId, bool requireLayoutProof) noexcept;

    // Consumes one interleaved frame of as many floats as the channel count given to
    // initialise. Returns true when the frame completed a block and the result was updated.
    bool processFrame(const float* frame) noexcept;

    // Clears the running state (levels, filters, step display, surround and height evidence)
    // after the stream's channel count changed; keeps the role map and the band average.
    void reset() noexcept;

    // The latest picture; read between frames on the capture thread.
    const RadarResult& result() const noexcept { return result_; }

    // Frames per block: a hundredth of the sample rate, at least 1.
    std::uint32_t blockLength() const noexcept { return blockLength_; }

  private:
    using RoleValues = std::array<float, kRoleCount>;

    // What one block measured, role by role, before the picture is drawn from it.
    struct BlockMeasure {
        float fullTotal = 0.0f;    // energy of every role
        float bandTotal = 0.0f;    // 260..3000 Hz energy of every role
        float upperEnergy = 0.0f;  // energy of the upper roles
        float extraEnergy = 0.0f;  // energy outside the front-left/front-right pair
        RoleValues onset{};        // rise of each role's band level over the previous block
        float maxLevel = 0.0f;
        Role strongestRole = kNoRole;  // loudest level; ties keep the lower role
        Role onsetRole = kNoRole;      // largest onset; ties keep the lower role
    };

    static constexpr std::array<Role, kMaxChannels> kNoRoles = [] {
        std::array<Role, kMaxChannels> roles{};
        roles.fill(kNoRole);
        return roles;
    }();

    // The block's verdict: the role heard loudest and the role whose band rose most.
    struct RolePick {
        Role strongest = kNoRole;
        Role onset = kNoRole;
    };

    // Per block (every blockLength() frames): measure, weigh the layout evidence, draw the
    // surround or the stereo view, then watch for a step.
    void analyseBlock() noexcept;
    BlockMeasure measureBlock() noexcept;
    void flushFilterStates() noexcept;
    void updateLayoutEvidence(const BlockMeasure& block) noexcept;
    RolePick surroundView(const BlockMeasure& block) noexcept;
    RolePick stereoView(const BlockMeasure& block) noexcept;
    RolePick resolvePhantomCentres(const RoleValues& onset, RolePick pick) const noexcept;
    void detectStep(float bandTotal, float fullTotal, Role onsetRole) noexcept;

    std::uint32_t blockLength_ = 1;
    std::uint32_t channelCount_ = 0;
    std::int32_t game_ = 0;
    float lowCoefficient_ = 0.0f;
    float highCoefficient_ = 0.0f;
    bool requireLayoutProof_ = false;

    std::array<Role, kMaxChannels> roleMap_ = kNoRoles;
    std::array<float, kMaxChannels> lowState_{};
    std::array<float, kMaxChannels> highState_{};

    RoleValues fullEnergy_{};
    RoleValues bandEnergy_{};
    RoleValues previousBandLevel_{};
    RoleValues level_{};

    RadarResult result_{};
    std::uint32_t frameCounter_ = 0;
    std::int32_t hold_ = 0;
    std::int32_t cooldown_ = 0;
    std::uint32_t candidateFrames_ = 0;
    float bandAverage_ = 0.002f;  // running band RMS, linear
    float previousBandTotal_ = 0.0f;
    float candidatePeak_ = 0.0f;
    float candidateConfidence_ = 0.0f;
    Role candidateRole_ = kNoRole;
    bool candidateActive_ = false;

    bool phantomRear_ = false;
    bool layoutValid_ = false;
    bool heightLayout_ = false;
    bool surroundSeen_ = false;
    bool heightSeen_ = false;
};

}  // namespace sound
