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
    // Roles: 0..7 horizontal directions, 8 + d the upper layer in direction d, 16 top centre.
    static constexpr std::int32_t kRoleCount = 17;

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
    static constexpr std::array<std::int32_t, kMaxChannels> kNoRoles = [] {
        std::array<std::int32_t, kMaxChannels> roles{};
        roles.fill(-1);
        return roles;
    }();

    void analyseBlock() noexcept;
    void detectStep(float bandTotal, float fullTotal, std::int32_t onsetRole) noexcept;

    std::uint32_t blockLength_ = 1;
    std::uint32_t channelCount_ = 0;
    std::int32_t game_ = 0;
    float lowCoefficient_ = 0.0f;
    float highCoefficient_ = 0.0f;
    bool requireLayoutProof_ = false;

    std::array<std::int32_t, kMaxChannels> roleMap_ = kNoRoles;  // -1: not analysed
    std::array<float, kMaxChannels> lowState_{};
    std::array<float, kMaxChannels> highState_{};

    std::array<float, kRoleCount> fullEnergy_{};
    std::array<float, kRoleCount> bandEnergy_{};
    std::array<float, kRoleCount> previousBandLevel_{};
    std::array<float, kRoleCount> level_{};

    RadarResult result_{};
    std::uint32_t frameCounter_ = 0;
    std::int32_t hold_ = 0;
    std::int32_t cooldown_ = 0;
    std::uint32_t candidateFrames_ = 0;
    float bandAverage_ = 0.002f;  // running band RMS, linear
    float previousBandTotal_ = 0.0f;
    float candidatePeak_ = 0.0f;
    float candidateConfidence_ = 0.0f;
    std::int32_t candidateRole_ = -1;
    bool candidateActive_ = false;

    bool phantomRear_ = false;
    bool layoutValid_ = false;
    bool heightLayout_ = false;
    bool surroundSeen_ = false;
    bool heightSeen_ = false;
};

}  // namespace sound
