#pragma once

// Private to the Linux foreground query: the image path of a process read from /proc, with the
// rule that names a Windows program run through Wine or Proton by its own executable.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/base/errors.h"

namespace sound::platform::linux_proc {

// Whether an executable is one of Wine's loaders, whose process runs a Windows program.
bool isWineLoader(std::string_view executablePath) noexcept;

// The image path to report for a process: for a Wine loader the first command-line argument that
// ends in ".exe" (ignoring case), as given, usually a Windows path; otherwise the executable.
// `commandLine` is /proc/<pid>/cmdline: arguments separated by NUL characters.
std::string reportedImagePath(std::string_view executablePath, std::string_view commandLine);

// Reads /proc/<pid>/exe and /proc/<pid>/cmdline and applies reportedImagePath. kInvalidArg when
// no such process exists, kAccessDenied when it may not be read, kFail otherwise.
HResult readProcessImagePath(std::uint32_t processId, std::string& path);

}  // namespace sound::platform::linux_proc
