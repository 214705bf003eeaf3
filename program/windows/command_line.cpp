/*
 * Splits the Windows command line into UTF-8 arguments and drops the program's own path.
 */
#include "program/windows/command_line.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <shellapi.h>

#include "host/base/text.h"

namespace sound {

std::string argumentToUtf8(std::u16string_view argument) {
    // substr keeps shorter arguments whole. value_or turns a failed strict conversion into an
    // empty string.
    return toUtf8Strict(argument.substr(0, kMaxArgumentUnits)).value_or(std::string());
}

std::vector<std::string> programArguments(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(commandLine, &count);
    // If splitting fails, there are no arguments.
    if (split == nullptr) return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(argumentToUtf8(reinterpret_cast<const char16_t*>(split[i])));
    // The array from CommandLineToArgvW must be released with LocalFree.
    LocalFree(split);
    return arguments;
}

}  // namespace sound
