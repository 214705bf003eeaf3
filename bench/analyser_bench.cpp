// Cost of the direction analyser per frame for the stereo, 7.1 and 7.1.4 capture layouts.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "host/radar/direction_analyser.h"

namespace {

constexpr std::uint32_t kRate = 44100;  // Hz, the radar's capture rate

void BM_DirectionAnalyser(benchmark::State& state) {
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t mask = channels == 12 ? 0x2D63F : channels == 8 ? 0x63F : 0x3;
    auto analyser = std::make_unique<sound::DirectionAnalyser>();
    analyser->initialise(kRate, channels, mask, 2, true);

    constexpr std::size_t kFrames = 4410;  // 100 ms of noise, replayed
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    std::vector<float> frames(kFrames * channels);
    for (float& sample : frames)
        sample = noise(random);

    std::size_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(analyser->processFrame(frames.data() + frame * channels));
        frame = frame + 1 == kFrames ? 0 : frame + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DirectionAnalyser)->Arg(2)->Arg(8)->Arg(12);

}  // namespace
