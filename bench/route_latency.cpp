// Added latency of the live route: impulses played into "Virtual Cable" while the engine routes it
// to "Headphones". Two loopback captures read in one thread, one of Virtual Cable (where the
// impulse enters) and one of Headphones (where it leaves), timestamp each impulse's arrival on the
// steady clock; the difference is what the route adds. Prints the median of 20 impulses.
//
// Usage: route_latency [impulses]   (needs the sound server of scripts/start-sound-server)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/messenger.h"
#include "host/base/text.h"
#include "host/controller/sound_controller.h"
#include "host/platform/audio_system.h"

namespace {

using namespace std::chrono_literals;
using sound::platform::AudioClient;
using sound::platform::CaptureService;
using sound::platform::RenderService;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kBufferDuration = 500000;  // 50 ms in 100 ns units
constexpr float kImpulseThreshold = 0.25f;        // an arrival: any sample above this

void check(sound::HResult hr, const char* step) {
    if (sound::failed(hr)) throw std::runtime_error(sound::resultMessage(step, hr));
}

std::u16string endpointId(sound::platform::DeviceEnumerator& enumerator, const std::string& name) {
    std::unique_ptr<sound::platform::EndpointCollection> all;
    check(enumerator.enumerateEndpoints(all), "enumerate");
    std::uint32_t count = 0;
    check(all->count(count), "count");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<sound::platform::Endpoint> endpoint;
        if (sound::failed(all->item(i, endpoint))) continue;
        std::unique_ptr<sound::platform::PropertyStore> store;
        std::optional<std::u16string> friendly;
        sound::platform::DataFlow flow;
        if (sound::failed(endpoint->openPropertyStore(store)) ||
            sound::failed(store->friendlyName(friendly)) ||
            sound::failed(endpoint->dataFlow(flow))) {
            continue;
        }
        if (friendly && sound::toUtf8(*friendly) == name &&
            flow == sound::platform::DataFlow::Render) {
            std::u16string id;
            check(endpoint->id(id), "id");
            return id;
        }
    }
    throw std::runtime_error("no playback device named " + name);
}

// A shared-mode float stream on an endpoint: rendering, or capturing it in loopback.
struct Stream {
    std::unique_ptr<AudioClient> client;
    std::unique_ptr<CaptureService> capture;
    std::unique_ptr<RenderService> render;
    sound::SourceFormat format;
    std::uint32_t bufferFrames = 0;
};

Stream openStream(sound::platform::DeviceEnumerator& enumerator, const std::u16string& id,
                  bool loopback) {
    Stream stream;
    std::unique_ptr<sound::platform::Endpoint> endpoint;
    check(enumerator.endpoint(id, endpoint), "open endpoint");
    check(endpoint->activateAudioClient(stream.client), "activate");
    sound::WaveFormatHeader mix;
    check(stream.client->mixFormat(mix), "mix format");
    stream.format = sound::readWaveFormat(mix);
    const sound::WaveFormatHeader format = sound::renderFormatFor(stream.format);
    stream.format = sound::readWaveFormat(format);
    check(stream.client->initialise(loopback ? sound::platform::kStreamFlagLoopback
                                             : sound::platform::kStreamFlagAutoConvertPcm,
                                    kBufferDuration, 0, format),
          "initialise");
    check(stream.client->bufferSize(stream.bufferFrames), "buffer size");
    if (loopback) {
        check(stream.client->captureService(stream.capture), "capture service");
    } else {
        check(stream.client->renderService(stream.render), "render service");
    }
    check(stream.client->start(), "start");
    return stream;
}

// Drains a loopback capture; returns the steady-clock time of the first frame above the
// threshold, estimated from the frames still queued behind it.
std::optional<Clock::time_point> drainForImpulse(Stream& stream) {
    std::optional<Clock::time_point> arrival;
    std::uint32_t frames = 0;
    while (!sound::failed(stream.capture->nextPacketSize(frames)) && frames > 0) {
        const std::uint8_t* data = nullptr;
        std::uint32_t flags = 0;
        check(stream.capture->getBuffer(data, frames, flags), "packet");
        const auto now = Clock::now();
        for (std::uint32_t i = 0; i < frames && !arrival && data; ++i) {
            if (std::fabs(sound::decodeSample(data, stream.format, i, 0)) > kImpulseThreshold) {
                // The frame was captured (frames − i) frames before the end of this packet.
                arrival = now - std::chrono::microseconds(static_cast<std::int64_t>(frames - i) *
                                                          1000000 / stream.format.sampleRate);
            }
        }
        check(stream.capture->releaseBuffer(frames), "release");
    }
    return arrival;
}

}  // namespace

int main(int argc, char** argv) {
    const int impulses = argc > 1 ? std::stoi(argv[1]) : 20;
    try {
        sound::InProcessMessenger messenger;
        sound::SoundController controller(messenger, sound::platform::createAudioSystem());
        sound::MethodChannel channel(messenger, std::string(sound::kSoundChannelName));

        auto audio = sound::platform::createAudioSystem();
        std::unique_ptr<sound::platform::DeviceEnumerator> enumerator;
        check(audio->createEnumerator(enumerator), "enumerator");
        const std::u16string cable = endpointId(*enumerator, "Virtual Cable");
        const std::u16string headphones = endpointId(*enumerator, "Headphones");

        sound::ValueMap settings;  // flat, limiter on: the impulse passes at its level
        settings[sound::Value("preamp")] = 0.0;
        channel.invoke("settings", settings);
        sound::ValueMap start;
        start[sound::Value("input")] = sound::toUtf8(cable);
        start[sound::Value("output")] = sound::toUtf8(headphones);
        channel.invoke("start", start);
        std::this_thread::sleep_for(300ms);  // the route settles

        Stream player = openStream(*enumerator, cable, false);
        Stream entering = openStream(*enumerator, cable, true);
        Stream leaving = openStream(*enumerator, headphones, true);

        std::vector<double> added;
        for (int n = 0; n < impulses; ++n) {
            // Keep the player fed with silence, one 5 ms impulse every 400 ms.
            const auto impulseAt = Clock::now() + 200ms;
            bool sent = false;
            std::optional<Clock::time_point> in, out;
            const auto giveUp = Clock::now() + 1500ms;
            while (Clock::now() < giveUp && !(in && out)) {
                std::uint32_t padding = 0;
                check(player.client->currentPadding(padding), "padding");
                const std::uint32_t free = player.bufferFrames - padding;
                if (free > 0) {
                    std::uint8_t* data = nullptr;
                    check(player.render->getBuffer(free, data), "render buffer");
                    auto* samples = reinterpret_cast<float*>(data);
                    std::fill(samples, samples + free * player.format.channels, 0.0f);
                    if (!sent && Clock::now() >= impulseAt) {
                        const std::uint32_t length = std::min(free, player.format.sampleRate / 200);
                        for (std::uint32_t i = 0; i < length * player.format.channels; ++i) {
                            samples[i] = 0.5f;
                        }
                        sent = true;
                    }
                    check(player.render->releaseBuffer(free, 0), "render release");
                }
                if (auto t = drainForImpulse(entering); t && sent && !in) in = t;
                if (auto t = drainForImpulse(leaving); t && sent && !out) out = t;
                std::this_thread::sleep_for(2ms);
            }
            if (in && out) {
                added.push_back(std::chrono::duration<double, std::milli>(*out - *in).count());
            }
            std::this_thread::sleep_for(200ms);
            drainForImpulse(entering);
            drainForImpulse(leaving);
        }
        channel.invoke("stop");
        if (added.empty()) throw std::runtime_error("no impulse came through the route");
        std::sort(added.begin(), added.end());
        std::printf(
            "route added latency: median %.1f ms, min %.1f ms, max %.1f ms (%zu of %d impulses)\n",
            added[added.size() / 2], added.front(), added.back(), added.size(), impulses);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
