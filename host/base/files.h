#pragma once

// Files named by UTF-8 text, as the channel and the command line carry paths. The one place that
// knows how each system spells a path: wide names on Windows, bytes elsewhere.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sound {

// Closes a stdio stream.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept;
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

enum class FileAccess {
    Read,   // an existing file
    Write,  // created, or emptied when it exists
};

// Opens a binary stream that other programs may still read and write. Null when the file cannot
// be opened, or when the path holds a NUL (it would name another file) or is not valid UTF-8.
FileHandle openFile(std::string_view utf8Path, FileAccess access);

// The whole file; none when it cannot be opened or read.
std::optional<std::string> readWholeFile(std::string_view utf8Path);

// The stream's byte position, or −1 when it cannot tell; 64-bit on every system.
std::int64_t filePosition(std::FILE* file);

// Moves the stream to a byte position from the start; false when it cannot.
bool seekFile(std::FILE* file, std::int64_t position);

// UTF-8 text as a path for the filesystem library (renames, removals).
std::filesystem::path pathFromUtf8(std::string_view utf8Path);

}  // namespace sound
