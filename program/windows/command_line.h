#pragma once

// The program's command-line arguments as the app receives them.

#include <string>
#include <string_view>
#include <vector>

namespace sound {

// At most this many UTF-16 units of one argument are considered.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// One argument as UTF-8, converted strictly: an argument with an unpaired surrogate becomes an
// empty string (after cutting it to kMaxArgumentUnits).
std::string argumentToUtf8(std::u16string_view argument);

// `commandLine` split by the Windows rules (CommandLineToArgvW), without the program's path, each
// argument through argumentToUtf8.
std::vector<std::string> programArguments(const wchar_t* commandLine);

}  // namespace sound
