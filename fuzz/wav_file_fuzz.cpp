// Writes each input to a file and plays it through the WAV reader the way the engine does: open,
// then read blocks of frames until the data is used up or a read fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/base/errors.h"
#include "host/base/formats.h"
#include "host/base/wav_source.h"

namespace {

constexpr std::uint64_t kBlockFrames = 1024;  // one read, about 21 ms at 48 kHz
constexpr int kMaxBlocks = 64;  // a declared size of gigabytes must not make one run slow

// Keeps the decoding of every sample from being optimised away.
volatile float sink = 0.0f;

void require(bool condition) {
    if (!condition) std::abort();
}

// One file per fuzzing process, rewritten for every input and removed when the process ends.
class ScratchFile {
  public:
    ScratchFile() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("quorvane-wav-fuzz-" + std::to_string(seed()) + ".wav");
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::string write(const std::uint8_t* data, std::size_t size) const {
        const std::string name = path_.string();
        std::FILE* file = std::fopen(name.c_str(), "wb");
        require(file != nullptr);
        require(size == 0 || std::fwrite(data, 1, size, file) == size);
        require(std::fclose(file) == 0);
        return name;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile scratch;
    const std::string path = scratch.write(data, size);

    try {
        sound::WavSource source = sound::openWav(path);
        const std::uint32_t frameBytes = source.format.bytesPerFrame();
        require(frameBytes > 0);
        std::vector<std::uint8_t> block(kBlockFrames * frameBytes);
        std::uint64_t framesRead = 0;
        for (int i = 0; i < kMaxBlocks && source.framesRemaining > 0; ++i) {
            const std::uint64_t frames = std::min(source.framesRemaining, kBlockFrames);
            const std::uint64_t before = source.framesRemaining;
            sound::readWavFrames(source, frames, block.data());
            require(source.framesRemaining == before - frames);
            framesRead += frames;
            for (std::uint64_t frame = 0; frame < frames; ++frame) {
                for (std::uint32_t channel = 0; channel < source.format.channels; ++channel) {
                    sink = sound::decodeSample(block.data(), source.format, frame, channel);
                }
            }
        }
        // Every frame delivered came from the file itself.
        require(framesRead * frameBytes <= size);
    } catch (const sound::SoundError&) {
    }
    return 0;
}
