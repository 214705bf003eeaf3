#pragma once

// A recorded game capture played back as a process-loopback capture, so that the radar's whole
// capture thread can run on a WAV file: the activation succeeds at once for any process, the
// client accepts only the capture format whose channel count is the file's (12, 8 or 2), and the
// stream delivers the file's frames in real time as 10 ms packets on the steady clock, converted
// to the accepted format. After the last frame no stream event comes, so the capture waits until
// it is stopped. The output-channel query answers the file's channel count.
//
// The file plays once: a second capture continues where the first one stopped.
//
// Threads: construction and createStopEvent on the control thread; the file is read only by the
// capture thread afterwards.

#include <memory>
#include <string>

#include "host/platform/process_loopback.h"

namespace sound::platform {

class ReplayProcessLoopback final : public ProcessLoopback {
  public:
    // Opens a WAV file of 2, 8 or 12 channels at 44100 Hz in 16/24/32-bit PCM or 32-bit float;
    // raises SoundError with the WAV messages, or when the channels or the rate do not fit.
    explicit ReplayProcessLoopback(const std::string& path);
    ~ReplayProcessLoopback() override;

    std::shared_ptr<StopEvent> createStopEvent() override;
    HResult enterThread() override { return kOk; }
    void leaveThread() override {}
    HResult activate(std::uint32_t processId,
                     std::unique_ptr<LoopbackActivation>& activation) override;
    HResult createOutputChannelQuery(std::unique_ptr<OutputChannelQuery>& query) override;
    std::int64_t nowNanoseconds() noexcept override;

    struct File;

  private:
    std::shared_ptr<File> file_;
};

}  // namespace sound::platform
