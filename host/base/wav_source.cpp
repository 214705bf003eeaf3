#include "host/base/wav_source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "host/base/errors.h"
#include "host/base/files.h"

namespace sound {

namespace {

constexpr std::string_view kCannotRead = "Cannot read the WAV file";
constexpr std::string_view kNotRiffWav = "The selected file is not a RIFF WAV";
constexpr std::string_view kMissingAudio = "The WAV file is missing audio data";
constexpr std::string_view kEndedUnexpectedly = "The WAV file ended unexpectedly";

constexpr std::uint64_t kRiffHeaderBytes = 8;   // "RIFF" id and size: the size counts what follows
constexpr std::uint64_t kChunkHeaderBytes = 8;  // chunk id and 32-bit size
constexpr std::uint32_t kMinFmtBytes = 16;      // the plain header up to bits per sample

// True when exactly `size` bytes were read; a stream that never opened reads nothing.
bool readExact(std::FILE* file, void* buffer, std::size_t size) {
    return file != nullptr && std::fread(buffer, 1, size, file) == size;
}

bool hasId(const std::uint8_t* bytes, std::string_view id) {
    return std::memcmp(bytes, id.data(), 4) == 0;
}

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

WavSource openWav(const std::string& path) {
    return openWavWith(path, readWaveFormat);
}

WavSource openWavWith(const std::string& path, WaveFormatReader readFormat) {
    WavSource source;
    source.stream = openFile(path, FileAccess::Read);
    std::FILE* file = source.stream.get();

    std::array<std::uint8_t, 12> riff{};  // "RIFF", size, "WAVE"
    if (!readExact(file, riff.data(), riff.size())) throw SoundError(std::string(kCannotRead));
    const std::uint32_t riffSize = readU32(riff.data() + 4);
    if (!hasId(riff.data(), "RIFF") || !hasId(riff.data() + 8, "WAVE") || riffSize < 4) {
        throw SoundError(std::string(kNotRiffWav));
    }

    // 64-bit so that a RIFF size near 4 GiB plus its header, or a chunk's start plus its size,
    // cannot wrap around.
    const std::uint64_t end = std::uint64_t{riffSize} + kRiffHeaderBytes;
    bool formatSeen = false;
    for (;;) {
        const std::int64_t position = filePosition(file);
        if (position < 0 || static_cast<std::uint64_t>(position) + kChunkHeaderBytes > end) {
            throw SoundError(std::string(kMissingAudio));
        }
        std::array<std::uint8_t, kChunkHeaderBytes> chunk{};
        if (!readExact(file, chunk.data(), chunk.size())) {
            throw SoundError(std::string(kCannotRead));
        }
        const std::uint32_t size = readU32(chunk.data() + 4);
        const std::uint64_t start = static_cast<std::uint64_t>(position) + kChunkHeaderBytes;
        if (start + size > end) throw SoundError(std::string(kMissingAudio));

        if (hasId(chunk.data(), "fmt ") && size >= kMinFmtBytes) {
            // Anything past the extensible header is ignored; a shorter header reads as zeros.
            std::array<std::uint8_t, kWaveFormatHeaderBytes> bytes{};
            const std::size_t wanted = std::min<std::size_t>(size, bytes.size());
            const bool read = readExact(file, bytes.data(), wanted);
            const WaveFormatHeader header = WaveFormatHeader::fromBytes(bytes.data());
            if (!read || (header.formatTag == kWaveFormatExtensible && size < bytes.size())) {
                throw SoundError(std::string(kMissingAudio));
            }
            source.format = readFormat(header);
            formatSeen = true;
        } else if (hasId(chunk.data(), "data") && formatSeen) {
            // A format check of another reader could let an empty frame through.
            if (source.format.bytesPerFrame() == 0) throw SoundError("Invalid audio frame size");
            source.framesRemaining = size / source.format.bytesPerFrame();
            return source;
        }

        // Chunks are padded to an even length. A failed seek leaves no way to find the next
        // chunk, which is the same as running out of chunks.
        const std::uint64_t next = start + size + (size & 1u);
        if (!seekFile(file, static_cast<std::int64_t>(next))) {
            throw SoundError(std::string(kMissingAudio));
        }
    }
}

void readWavFrames(WavSource& source, std::uint64_t frames, std::uint8_t* buffer) {
    const std::uint64_t frameBytes = source.format.bytesPerFrame();
    // Frames beyond the data chunk are not audio: asking for them is the same as the file ending.
    if (frames > source.framesRemaining || frameBytes == 0 ||
        frames > std::numeric_limits<std::size_t>::max() / frameBytes) {
        throw SoundError(std::string(kEndedUnexpectedly));
    }
    if (frames == 0) return;
    if (!readExact(source.stream.get(), buffer, static_cast<std::size_t>(frames * frameBytes))) {
        throw SoundError(std::string(kEndedUnexpectedly));
    }
    source.framesRemaining -= frames;
}

}  // namespace sound
