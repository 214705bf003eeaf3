/*
 * Streams interleaved float frames into a temporary WAV file, then replaces the target with it.
 * The constructor writes a header with a zero data size, so samples follow it. write appends raw
 * floats and counts frames. finish seeks back to rewrite the header with real sizes, closes the
 * file and renames it. The destructor deletes the temporary file unless finish completed.
 */
#include "cli/wav_writer.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/base/errors.h"
#include "host/base/files.h"

namespace cli {

namespace {

// The header holds the RIFF id, size and WAVE tag (12 bytes), the fmt chunk id and size (8), the
// format body, and the data chunk id and size (8).
constexpr std::uint32_t kHeaderBytes =
    12 + 8 + sound::kWaveFormatHeaderBytes + 8;  // RIFF, fmt, data

// Writes v least significant byte first, as RIFF fields are little-endian; 0x01020304 becomes 04
// 03 02 01.
void putU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[noreturn]] void failWrite() {
    throw sound::SoundError("Cannot write the WAV file");
}

std::array<std::uint8_t, kHeaderBytes> makeHeader(const sound::WaveFormatHeader& format,
                                                  std::uint32_t dataBytes) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::uint8_t* p = header.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the rest of the header plus the
    // sample data.
    putU32(p + 4, kHeaderBytes - 8 + dataBytes);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    putU32(p + 16, static_cast<std::uint32_t>(sound::kWaveFormatHeaderBytes));
    const auto fmt = format.toBytes();
    std::memcpy(p + 20, fmt.data(), fmt.size());
    std::memcpy(p + 20 + fmt.size(), "data", 4);
    // Offset 20 + fmt.size() + 4 skips the "data" tag to reach that chunk's size field.
    putU32(p + 24 + fmt.size(), dataBytes);
    return header;
}

}  // namespace

FloatWavWriter::FloatWavWriter(const std::string& path, const sound::SourceFormat& format)
    : path_(path),
      temporaryPath_(path + ".tmp"),
      file_(sound::openFile(temporaryPath_, sound::FileAccess::Write)),
      channels_(format.channels) {
    if (!file_) failWrite();
    sound::SourceFormat floatFormat = format;
    floatFormat.bitsPerSample = 32;
    floatFormat.isFloat = true;
    header_ = sound::renderFormatFor(floatFormat);
    const auto header = makeHeader(header_, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) failWrite();
}

void FloatWavWriter::write(const float* samples, std::uint64_t frames) {
    const std::size_t count = static_cast<std::size_t>(frames) * channels_;
    static_assert(sizeof(float) == 4);
    // The file is little-endian, as is every machine we build for.
    if (std::fwrite(samples, sizeof(float), count, file_.get()) != count) failWrite();
    frames_ += frames;
}

void FloatWavWriter::finish() {
    const std::uint64_t dataBytes = frames_ * channels_ * 4;
    // Keeps the RIFF size kHeaderBytes - 8 + dataBytes within 32 bits.
    if (dataBytes > 0xFFFFFFFFull - kHeaderBytes) failWrite();  // beyond what RIFF sizes can hold
    const auto header = makeHeader(header_, static_cast<std::uint32_t>(dataBytes));
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) {
        failWrite();
    }
    if (std::fclose(file_.release()) != 0) failWrite();
    std::error_code error;
    std::filesystem::rename(sound::pathFromUtf8(temporaryPath_), sound::pathFromUtf8(path_), error);
    if (error) failWrite();
    // An empty temporaryPath_ tells the destructor the file was moved and must not be removed.
    temporaryPath_.clear();
}

FloatWavWriter::~FloatWavWriter() {
    if (temporaryPath_.empty()) return;
    // Closes the handle first so the file is not removed while still open.
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(sound::pathFromUtf8(temporaryPath_), ignored);
}

}  // namespace cli
