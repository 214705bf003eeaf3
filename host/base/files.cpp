/*
 * Opens, reads and positions stdio streams named by UTF-8 paths, and handles the per-system
 * spelling of names. openFile is the single opening point and readWholeFile builds on it.
 * filePosition and seekFile act on the streams it returns, with 64-bit offsets on both systems.
 */
#include "host/base/files.h"

#include <array>

#include "host/base/text.h"

#ifdef _WIN32
#include <share.h>
#include <stdio.h>
#endif

namespace sound {

void FileCloser::operator()(std::FILE* file) const noexcept {
    std::fclose(file);
}

FileHandle openFile(std::string_view utf8Path, FileAccess access) {
    // An embedded NUL would end the C string early and open the file named by its first part, so
    // such a path gives null at once.
    if (utf8Path.find('\0') != std::string_view::npos) return nullptr;
#ifdef _WIN32
    // Text that is not UTF-8 converts to an empty name, which opens nothing.
    const std::u16string wide = toUtf16(utf8Path);
    if (wide.empty()) return nullptr;
    // _SH_DENYNO lets other programs read and write while this stream is open; the tests read back
    // a file that is still held for writing.
    return FileHandle(_wfsopen(reinterpret_cast<const wchar_t*>(wide.c_str()),
                               access == FileAccess::Read ? L"rb" : L"wb", _SH_DENYNO));
#else
    // POSIX files are never locked against other programs.
    return FileHandle(
        std::fopen(std::string(utf8Path).c_str(), access == FileAccess::Read ? "rb" : "wb"));
#endif
}

std::optional<std::string> readWholeFile(std::string_view utf8Path) {
    const FileHandle file = openFile(utf8Path, FileAccess::Read);
    if (!file) return std::nullopt;
    std::string content;
    std::array<char, 16384> chunk;
    std::size_t count = 0;
    // fread returns 0 both at end of file and on error, so the loop alone cannot tell them apart;
    // the ferror check below decides.
    while ((count = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
        content.append(chunk.data(), count);
    if (std::ferror(file.get()) != 0) return std::nullopt;
    return content;
}

std::int64_t filePosition(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

bool seekFile(std::FILE* file, std::int64_t position) {
#ifdef _WIN32
    return _fseeki64(file, position, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

std::filesystem::path pathFromUtf8(std::string_view utf8Path) {
    // Building through u8string makes the library treat the bytes as UTF-8 rather than as the
    // narrow system code page.
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

}  // namespace sound
