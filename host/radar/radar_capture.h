#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/base/errors.h"
#include "host/base/formats.h"
#include "host/dsp/spectrum.h"
#include "host/platform/process_loopback.h"
#include "host/radar/radar_result.h"

namespace sound {

// What the capture thread last published: the game's spectrum, the direction analyser's picture
// and when it was taken. The empty snapshot (all zero, no strongest direction, no step, time 0,
// spectrum not valid) stands for "nothing captured".
struct RadarSnapshot {
    SpectrumResult spectrum;
    RadarResult result;
    std::int64_t timestamp = 0;  // monotonic clock, ns
    bool spectrumValid = false;
};

// A copy of the shared record as the control thread reads it.
struct RadarReading {
    RadarSnapshot snapshot;
    bool failed = false;  // the last capture ended with an error
    std::string error;    // why it failed: the step and its result code; empty when none
};

// How a capture thread's run ended: its result and, for a failure, the step that failed.
struct CaptureOutcome {
    HResult result = kOk;
    const char* failedStep = nullptr;  // English text naming the step; null unless failed
};

// Capture formats, in the order they are offered to the process-loopback client.
inline constexpr std::uint32_t kCaptureChannelCounts[] = {12, 8, 2};
inline constexpr std::uint32_t kCaptureSampleRate = 44100;  // Hz, every capture format

// The capture format with 12, 8 or 2 channels: 32-bit float extensible with the surround (and
// height) layout for 12 and 8, 16-bit integer stereo for 2.
WaveFormatHeader captureFormat(std::uint32_t channels) noexcept;

// The speaker mask the direction analyser is given for a capture format's channel count.
std::uint32_t captureAnalyserMask(std::uint32_t channels) noexcept;

// Folds one captured frame of 2, 8 or 12 channels into the stereo pair of the spectrum history.
// Rear and side channels lean to their side, the centre goes to both and the low-frequency
// channel is left out, so the spectrum shows what the player hears rather than the bass feed.
inline void downmixToStereo(const float* frame, std::uint32_t channels, float& left,
                            float& right) noexcept {
    // Interleaved order: FL FR FC LFE BL BR SL SR TFL TFR TBL TBR.
    left = frame[0];
    right = frame[1];
    if (channels >= 8) {
        left += 0.5f * frame[2];
        right += 0.5f * frame[2];
        left += 0.6f * (frame[4] + frame[6]);
        right += 0.6f * (frame[5] + frame[7]);
    }
    if (channels == 12) {
        left += 0.55f * (frame[8] + frame[10]);
        right += 0.55f * (frame[9] + frame[11]);
    }
}

// The radar's capture of one game process: at most one capture thread, started and stopped by
// the control thread, publishing a RadarSnapshot about every 90 ms. Shared with the capture
// thread through the stop event, two atomics (wanted, output channels) and one lock that guards
// the snapshot and the failed flag.
class RadarCapture {
  public:
    // Creates the stop event (not set); raises when the platform cannot make one. Control thread.
    explicit RadarCapture(std::shared_ptr<platform::ProcessLoopback> loopback);
    // Stops and joins any capture.
    ~RadarCapture();
    RadarCapture(const RadarCapture&) = delete;
    RadarCapture& operator=(const RadarCapture&) = delete;

    // Ends any capture, then starts one for `processId` (gameId 1..4 picks the analyser's step
    // threshold). Raises std::system_error when the thread cannot be created; the running process
    // id is set by then, so the same process is not tried again. Control thread.
    void start(std::uint32_t processId, std::int32_t gameId);
    // Ends any capture, joins its thread and clears the shared state; safe when nothing runs.
    // Raises std::system_error when called from the capture thread. Control thread.
    void stop();
    // Whether the capture thread keeps the stereo history and computes the spectrum. Any thread.
    void setWanted(bool wanted) noexcept { wanted_.store(wanted); }
    // A copy of the snapshot, the failed flag and its error, taken under the lock. Any thread.
    RadarReading read() const;
    // Channels of the game's output device; 0 when none was reported. Any thread.
    std::int32_t outputChannels() const noexcept { return outputChannels_.load(); }
    // The process the current (or ended) capture was started for; 0 when none. Control thread.
    std::uint32_t runningProcessId() const noexcept { return runningProcessId_; }

  private:
    struct StartRecord;
    class Session;
    static void threadEntry(std::unique_ptr<StartRecord> record) noexcept;
    // Capture thread, as it ends with a failure: empties the snapshot and keeps the reason.
    void recordFailure(const CaptureOutcome& outcome) noexcept;
    friend CaptureOutcome runRadarCapture(RadarCapture& capture, std::uint32_t processId,
                                          std::int32_t gameId);

    std::shared_ptr<platform::ProcessLoopback> loopback_;
    std::shared_ptr<platform::StopEvent> stopEvent_;  // set to end the thread, reset before a start
    std::atomic<bool> wanted_{true};
    std::atomic<std::int32_t> outputChannels_{0};
    std::thread worker_;                  // control thread only
    std::uint32_t runningProcessId_ = 0;  // control thread only
    mutable std::mutex lock_;             // held only to copy one snapshot (or the ending's record)
    RadarSnapshot snapshot_;              // guarded by lock_
    bool failed_ = false;                 // guarded by lock_
    std::string error_;                   // guarded by lock_; written once, as the thread fails
};

// The body of the capture thread: negotiates a format, runs the stream until the stop event is
// set or a call fails, and returns how it ended (a failure only when the capture failed, with
// the step that failed). Capture thread; nothing in its packet loop allocates.
CaptureOutcome runRadarCapture(RadarCapture& capture, std::uint32_t processId, std::int32_t gameId);

}  // namespace sound
