#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/base/files.h"
#include "host/base/formats.h"

namespace sound {

// An open WAV file positioned at the next unread byte of its audio data. One engine run owns it.
struct WavSource {
    SourceFormat format;
    FileHandle stream;
    std::uint64_t framesRemaining = 0;  // whole frames of the data chunk not yet read
};

// Opens a WAV file (UTF-8 path, shared for reading and writing with other programs) and walks its
// chunks to the audio data; raises SoundError with the WAV messages.
WavSource openWav(const std::string& path);

// Checks a "fmt " header and turns it into the stream's format, raising SoundError when refused.
using WaveFormatReader = SourceFormat (*)(const WaveFormatHeader& header);

// openWav with another format check, for readers that accept other formats than the engine's
// (the chunk walk and its messages are the same).
WavSource openWavWith(const std::string& path, WaveFormatReader readFormat);

// Reads `frames` frames into `buffer` (frames × bytes per frame bytes) and lowers framesRemaining;
// raises "The WAV file ended unexpectedly" when the file cannot deliver them.
void readWavFrames(WavSource& source, std::uint64_t frames, std::uint8_t* buffer);

}  // namespace sound
