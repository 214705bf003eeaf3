// Cost of the processing chain per frame: updateChain once per 480-frame block, then either
// processFrame on every frame (as the engine runs it) or processFrames on the whole block (as
// quorvane-cli process runs it). The input is noise of -6 dBFS peaks, or digital silence, where
// the filter states sink to the flush floor and processFrames takes its settled path.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "host/dsp/processing_chain.h"

namespace {

constexpr std::uint32_t kRate = 48000;       // Hz
constexpr std::uint32_t kBlockFrames = 480;  // 10 ms blocks, the offline default

enum class Path { PerFrame, PerBlock };

void runChain(benchmark::State& state, std::uint32_t channels, const sound::SoundSettings& settings,
              Path path, float amplitude = 0.5f) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-amplitude, amplitude);
    std::vector<float> input(kBlockFrames * channels);
    for (float& sample : input)
        sample = noise(random);
    std::vector<float> block(input.size());

    auto chain = std::make_unique<sound::ProcessingChain>(kRate);
    // Settle the glides so the measured blocks run the steady-state work.
    for (int i = 0; i < 200; ++i)
        sound::updateChain(*chain, settings, kBlockFrames);

    for (auto _ : state) {
        block = input;
        sound::updateChain(*chain, settings, kBlockFrames);
        if (path == Path::PerBlock) {
            sound::processFrames(*chain, block.data(), kBlockFrames, channels);
        } else {
            for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
                sound::processFrame(*chain, block.data() + i * channels, channels);
            }
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

sound::SoundSettings allBandsActive() {
    sound::SoundSettings settings;
    settings.gains = {3.0f, -2.0f, -3.0f, -2.0f, 1.0f, 2.0f, 4.0f, 4.0f, 1.0f, 2.0f};
    settings.width = 1.12f;
    return settings;
}

void BM_ChainStereoFlat(benchmark::State& state) {
    runChain(state, 2, sound::SoundSettings{}, Path::PerFrame);
}
void BM_ChainStereoTenBands(benchmark::State& state) {
    runChain(state, 2, allBandsActive(), Path::PerFrame);
}
void BM_ChainEightChannelsTenBands(benchmark::State& state) {
    runChain(state, 8, allBandsActive(), Path::PerFrame);
}
void BM_BlockStereoTenBands(benchmark::State& state) {
    runChain(state, 2, allBandsActive(), Path::PerBlock);
}
void BM_BlockEightChannelsTenBands(benchmark::State& state) {
    runChain(state, 8, allBandsActive(), Path::PerBlock);
}
void BM_ChainStereoTenBandsSilence(benchmark::State& state) {
    runChain(state, 2, allBandsActive(), Path::PerFrame, 0.0f);
}
void BM_BlockStereoTenBandsSilence(benchmark::State& state) {
    runChain(state, 2, allBandsActive(), Path::PerBlock, 0.0f);
}

BENCHMARK(BM_ChainStereoFlat);
BENCHMARK(BM_ChainStereoTenBands);
BENCHMARK(BM_ChainEightChannelsTenBands);
BENCHMARK(BM_BlockStereoTenBands);
BENCHMARK(BM_BlockEightChannelsTenBands);
BENCHMARK(BM_ChainStereoTenBandsSilence);
BENCHMARK(BM_BlockStereoTenBandsSilence);

}  // namespace
