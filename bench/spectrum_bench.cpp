// Cost of one spectrum analysis (2048-point FFT of a stereo snapshot, bands and levels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "host/dsp/spectrum.h"

namespace {

void BM_AnalyseSpectrum(benchmark::State& state) {
    auto snapshot = std::make_unique<sound::AnalysisSnapshot>();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (std::size_t i = 0; i < sound::kSpectrumSize; ++i) {
        snapshot->left[i] = noise(random);
        snapshot->right[i] = noise(random);
    }
    snapshot->writePosition = 517;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sound::analyseSpectrum(*snapshot));
    }
}

BENCHMARK(BM_AnalyseSpectrum);

}  // namespace
