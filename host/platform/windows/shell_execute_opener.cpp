// The shell opener on Windows: ShellExecuteW with the "open" verb.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "host/platform/windows/shell_execute_opener.h"

#include <cstdint>
#include <string>

#include "host/base/text.h"
#include "host/platform/shell_opener.h"

namespace sound::platform {
namespace windows {

bool shellOpen(WindowHandle owner, std::string_view target) {
    const std::u16string wide = toUtf16(target);
    if (wide.empty()) return false;
    const HINSTANCE result = ShellExecuteW(
        reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner)), L"open",
        reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace windows

namespace {

// The Windows page behind each sound page.
std::string_view pageTarget(SoundPage page) {
    switch (page) {
        case SoundPage::Settings:
            return "ms-settings:sound";
        case SoundPage::SpeakerSetup:
            return "mmsys.cpl";
        case SoundPage::AppVolume:
            return "ms-settings:apps-volume";
    }
    return "ms-settings:sound";
}

class ShellExecuteOpener : public ShellOpener {
  public:
    bool openWebPage(WindowHandle owner, std::string_view url) override {
        // Only web addresses: the shell would run a program or open a file just as readily.
        if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
        return windows::shellOpen(owner, url);
    }
    bool openSoundPage(WindowHandle owner, SoundPage page) override {
        return windows::shellOpen(owner, pageTarget(page));
    }
};

}  // namespace

std::unique_ptr<ShellOpener> createShellOpener() {
    return std::make_unique<ShellExecuteOpener>();
}

}  // namespace sound::platform
