#pragma once

// Hand-built WAV files for tests: a chunk-by-chunk builder and a temporary file that removes
// itself.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/formats.h"

namespace sound::fixtures {

using FileBytes = std::vector<std::uint8_t>;

inline void appendU32(FileBytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void appendId(FileBytes& out, std::string_view id) {
    // Byte by byte: GCC 12 at -O3 takes a range insert into a fresh vector for an overflow.
    for (const char c : id)
        out.push_back(static_cast<std::uint8_t>(c));
}

// Builds a RIFF WAVE file chunk by chunk; sizes are honest unless a test overrides them.
class WavBuilder {
  public:
    // A chunk with its true size and, when that size is odd, its pad byte.
    WavBuilder& chunk(std::string_view id, const FileBytes& body) {
        return chunkDeclaring(id, static_cast<std::uint32_t>(body.size()), body);
    }

    // A chunk whose header declares `size` whatever the body holds (no pad byte added).
    WavBuilder& chunkDeclaring(std::string_view id, std::uint32_t size, const FileBytes& body) {
        appendId(chunks_, id);
        appendU32(chunks_, size);
        chunks_.insert(chunks_.end(), body.begin(), body.end());
        if (size == body.size() && size % 2 == 1) chunks_.push_back(0);
        return *this;
    }

    // "fmt " holding the first `size` bytes of the 40-byte header, zero-extended beyond 40.
    WavBuilder& fmt(const WaveFormatHeader& header, std::size_t size = 16) {
        const auto full = header.toBytes();
        FileBytes body(full.begin(), full.begin() + std::min(size, full.size()));
        body.resize(size, 0);
        return chunk("fmt ", body);
    }

    // The whole file; the RIFF size is the true one unless given.
    FileBytes bytes(std::optional<std::uint32_t> riffSize = std::nullopt) const {
        FileBytes out;
        appendId(out, "RIFF");
        appendU32(out, riffSize.value_or(static_cast<std::uint32_t>(4 + chunks_.size())));
        appendId(out, "WAVE");
        out.insert(out.end(), chunks_.begin(), chunks_.end());
        return out;
    }

  private:
    FileBytes chunks_;
};

// A plain (non-extensible) header with an honest block align and byte rate.
inline WaveFormatHeader pcmHeader(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                  std::uint16_t bits) {
    WaveFormatHeader header;
    header.formatTag = tag;
    header.channels = channels;
    header.samplesPerSec = rate;
    header.bitsPerSample = bits;
    header.blockAlign = static_cast<std::uint16_t>(bits / 8 * channels);
    header.avgBytesPerSec = rate * header.blockAlign;
    return header;
}

// An extensible 32-bit float header with a speaker mask.
inline WaveFormatHeader extensibleFloat(std::uint16_t channels, std::uint32_t mask,
                                        std::uint32_t rate = 48000) {
    WaveFormatHeader header = pcmHeader(kWaveFormatExtensible, channels, rate, 32);
    header.extraSize = 22;
    header.validBits = 32;
    header.channelMask = mask;
    header.subFormat = kSubFormatFloat;
    return header;
}

// Little-endian bytes of interleaved floats, for a "data" chunk.
inline FileBytes floatBytes(const std::vector<float>& samples) {
    FileBytes out(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof(float));
        std::memcpy(&bits, &samples[i], 4);
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    return out;
}

// Little-endian bytes of interleaved samples in [-1, 1] as 16-bit PCM (scaled by 32767), for a
// "data" chunk.
inline FileBytes pcm16Bytes(const std::vector<float>& samples) {
    FileBytes out;
    out.reserve(samples.size() * 2);
    for (const float sample : samples) {
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample * 32767.0f));
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    return out;
}

// A random word drawn once per process, which keeps the names of its temporary files apart from
// those of other test programs running at the same time.
inline const std::string& processToken() {
    static const std::string token = std::to_string(std::random_device{}());
    return token;
}

// A file in the temporary folder, removed when the test ends. `name` may be any UTF-8 text.
class TempFile {
  public:
    explicit TempFile(const FileBytes& bytes, std::string_view name = "clip.wav") {
        static std::atomic<int> counter{0};
        const std::string unique =
            "qv-" + processToken() + "-" + std::to_string(counter++) + "-" + std::string(name);
        path_ = std::filesystem::temp_directory_path() /
                std::filesystem::path(std::u8string(unique.begin(), unique.end()));
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The path as the channel carries it: UTF-8.
    std::string utf8Path() const {
        const std::u8string text = path_.u8string();
        return std::string(text.begin(), text.end());
    }

  private:
    std::filesystem::path path_;
};

}  // namespace sound::fixtures
