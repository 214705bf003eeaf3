#pragma once

// Runs a program and captures its exit status, standard output and error: through the shell on
// Linux, with CreateProcessW on Windows (under Wine in the cross build).

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "host/base/text.h"
#endif

namespace sound::fixtures {

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef _WIN32

// One argument as the C runtime splits a command line: quoted, with backslashes doubled before a
// quote and before the closing quote.
inline std::wstring quoteArgument(const std::string& utf8) {
    const std::u16string wide = toUtf16(utf8);
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : wide) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == u'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += static_cast<wchar_t>(c);
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    static int counter = 0;
    const auto base =
        std::filesystem::temp_directory_path() /
        ("qv-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    const std::filesystem::path outPath = base.wstring() + L".out";
    const std::filesystem::path errPath = base.wstring() + L".err";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::filesystem::path& path) {
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = create(outPath);
    const HANDLE err = create(errPath);

    std::wstring command = quoteArgument(program);
    for (const std::string& arg : args)
        command += L" " + quoteArgument(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    ProgramResult result;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    result.out = readText(outPath);
    result.err = readText(errPath);
    // Under Wine the first program of a session starts the system's services, which inherit the
    // handles and may keep the files open a while longer; they are left to the temporary folder.
    std::error_code ignored;
    std::filesystem::remove(outPath, ignored);
    std::filesystem::remove(errPath, ignored);
    return result;
}

#else

inline std::string shellQuote(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    static int counter = 0;
    const auto base = std::filesystem::temp_directory_path() /
                      ("qv-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    const auto outPath = base.string() + ".out";
    const auto errPath = base.string() + ".err";
    std::string command = shellQuote(program);
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap in "text" + std::string.
    for (const std::string& arg : args) {
        command += ' ';
        command += shellQuote(arg);
    }
    command += " >";
    command += shellQuote(outPath);
    command += " 2>";
    command += shellQuote(errPath);
    command += " </dev/null";
    const int raw = std::system(command.c_str());
    ProgramResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readText(outPath);
    result.err = readText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

#endif

}  // namespace sound::fixtures
