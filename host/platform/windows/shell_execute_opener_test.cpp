#include "host/platform/windows/shell_execute_opener.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/base/text.h"
#include "host/platform/shell_opener.h"

namespace sound::platform {
namespace {

using namespace std::chrono_literals;

// The folder of this test program, where the stand-in target is built.
std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

std::string utf8(const std::wstring& text) {
    return toUtf8(std::u16string(text.begin(), text.end()));
}

bool waitForFile(const std::wstring& path) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(ShellExecuteOpener, OpeningAProgramStartsItAndAnswersTrue) {
    const std::wstring target = programFolder() + L"shell_open_target.exe";
    const std::wstring marker = target + L".ran";
    DeleteFileW(marker.c_str());
    EXPECT_TRUE(windows::shellOpen(kNoWindow, utf8(target)));
    EXPECT_TRUE(waitForFile(marker));
    DeleteFileW(marker.c_str());
}

TEST(ShellExecuteOpener, WhatTheShellCannotOpenAnswersFalse) {
    EXPECT_FALSE(windows::shellOpen(kNoWindow, utf8(programFolder() + L"missing-target.exe")));
    EXPECT_FALSE(windows::shellOpen(kNoWindow, ""));

    // Web pages only: a program path given as the account page is refused before the shell.
    const std::wstring target = programFolder() + L"shell_open_target.exe";
    EXPECT_FALSE(createShellOpener()->openWebPage(kNoWindow, utf8(target)));
}

// Wine has no settings pages, so there each one answers false; on Windows the test would open
// them on the desktop, so it runs only under Wine.
TEST(ShellExecuteOpener, SoundPagesWithoutAHandlerAnswerFalse) {
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
        GTEST_SKIP() << "would open the settings pages of this Windows desktop";
    }
    const auto opener = createShellOpener();
    for (const SoundPage page :
         {SoundPage::Settings, SoundPage::SpeakerSetup, SoundPage::AppVolume}) {
        EXPECT_FALSE(opener->openSoundPage(kNoWindow, page)) << static_cast<int>(page);
    }
}

}  // namespace
}  // namespace sound::platform
