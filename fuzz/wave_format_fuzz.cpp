// Feeds arbitrary wave-format headers (a device's mix format or a file's "fmt " chunk) to the
// format check, and holds every accepted format to the promises the engine relies on.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/base/errors.h"
#include "host/base/formats.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes the input does not supply read as zero, as in a short "fmt " chunk.
    std::array<std::uint8_t, sound::kWaveFormatHeaderBytes> bytes{};
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    const sound::WaveFormatHeader header = sound::WaveFormatHeader::fromBytes(bytes.data());
    require(header.toBytes() == bytes);

    sound::SourceFormat format;
    try {
        format = sound::readWaveFormat(header);
    } catch (const sound::SoundError&) {
        return 0;
    }

    require(format.sampleRate >= 8000 && format.sampleRate <= 192000);
    require(format.channels >= 1 && format.channels <= 8);
    require(format.bytesPerFrame() == header.blockAlign);

    // One frame made of the header bytes decodes within its own bytes (ASan checks the bounds).
    std::vector<std::uint8_t> frame(format.bytesPerFrame());
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = bytes[i % bytes.size()];
    for (std::uint32_t channel = 0; channel < format.channels; ++channel) {
        const float sample = sound::decodeSample(frame.data(), format, 0, channel);
        if (!format.isFloat) require(sample >= -1.0f && sample <= 1.0f);
    }

    // The output opened for any accepted source is itself an accepted float format.
    const sound::SourceFormat render = sound::readWaveFormat(sound::renderFormatFor(format));
    require(render.isFloat && render.bitsPerSample == 32);
    require(render.sampleRate == format.sampleRate && render.channels == format.channels);
    require(render.channelMask != 0);
    return 0;
}
