// The radar's capture thread on the Windows process loopback under Wine, which has no
// process-loopback device: the capture ends as failed with an empty snapshot, and stopping it
// clears the failure.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <thread>

#include "host/platform/audio_system.h"
#include "host/platform/process_loopback.h"
#include "host/platform/testing/test_environment.h"
#include "host/radar/radar_capture.h"

namespace sound {
namespace {

using namespace std::chrono_literals;

// Whether the test server's default output shows through Wine.
bool hasDefaultOutput() {
    const auto system = platform::createAudioSystem();
    if (failed(system->enterThread())) return false;
    bool found = false;
    {
        std::unique_ptr<platform::DeviceEnumerator> enumerator;
        std::unique_ptr<platform::Endpoint> output;
        found = !failed(system->createEnumerator(enumerator)) &&
                !failed(enumerator->defaultEndpoint(platform::DataFlow::Render,
                                                    platform::DeviceRole::Console, output));
    }
    system->leaveThread();
    return found;
}

TEST(RadarCaptureOnWine, EndsFailedWhenTheActivationIsRefused) {
    if (!hasDefaultOutput()) {
        QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                "no active output; is the test sound server "
                                "running (scripts/start-sound-server)?");
    }
    RadarCapture capture(platform::createProcessLoopback());
    capture.start(GetCurrentProcessId(), 2);
    // Bounds the wait for the thread to give up; not a speed requirement.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!capture.read().failed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const RadarReading reading = capture.read();
    EXPECT_TRUE(reading.failed);
    EXPECT_EQ(reading.snapshot.timestamp, 0);
    EXPECT_EQ(reading.snapshot.result.strongest, -1);
    EXPECT_EQ(capture.runningProcessId(), GetCurrentProcessId());

    capture.stop();
    EXPECT_FALSE(capture.read().failed);
    EXPECT_EQ(capture.runningProcessId(), 0u);
}

}  // namespace
}  // namespace sound
