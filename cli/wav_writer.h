#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/base/files.h"
#include "host/base/formats.h"
#include "host/base/wav_source.h"

namespace cli {

// Writes a 32-bit float WAV file with the extensible header the output device would be opened
// with. Frames stream into a ".tmp" sibling that replaces the target only when finish() succeeds,
// so a failed run never leaves a half-written file and the target may be the file being read.
class FloatWavWriter {
  public:
    // Creates the temporary file; raises "Cannot write the WAV file" when it cannot.
    FloatWavWriter(const std::string& path, const sound::SourceFormat& format);
    // Removes the temporary file unless finish() succeeded.
    ~FloatWavWriter();
    FloatWavWriter(const FloatWavWriter&) = delete;
    FloatWavWriter& operator=(const FloatWavWriter&) = delete;

    // Appends interleaved frames of format.channels floats each.
    void write(const float* samples, std::uint64_t frames);

    // Writes the final sizes, closes the file and moves it over the target.
    void finish();

  private:
    std::string path_;
    std::string temporaryPath_;
    sound::FileHandle file_;
    sound::WaveFormatHeader header_;
    std::uint32_t channels_;
    std::uint64_t frames_ = 0;
};

}  // namespace cli
