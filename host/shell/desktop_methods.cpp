#include "host/shell/desktop_methods.h"

#include <memory>
#include <utility>

#include "host/base/errors.h"

#ifndef QUORVANE_ACCOUNT_PAGE_URL
#error "QUORVANE_ACCOUNT_PAGE_URL must name the account web page (a CMake cache variable)"
#endif

namespace sound {
namespace {

constexpr std::string_view kInvalidSession = "Invalid session data";
constexpr std::string_view kSessionFailed = "Windows could not secure the session";

void runProtection(DesktopServices& desktop, std::span<const std::uint8_t> input,
                   std::size_t largest, SessionWorker::Direction direction, SessionAnswer answer) {
    if (input.empty() || input.size() > largest) throw SoundError(std::string(kInvalidSession));
    if (!desktop.sessionWorker) throw SoundError(std::string(kSessionFailed));
    desktop.sessionWorker->run(
        direction, input,
        [answer = std::move(answer)](HResult result, std::span<const std::uint8_t> output) {
            // A time-out and every platform failure read the same to the app.
            if (failed(result)) {
                answer({}, kSessionFailed);
            } else {
                answer(output, {});
            }
        });
}

}  // namespace

std::string_view accountPageUrl() {
    return QUORVANE_ACCOUNT_PAGE_URL;
}

void protectSession(DesktopServices& desktop, std::span<const std::uint8_t> bytes,
                    SessionAnswer answer) {
    runProtection(desktop, bytes, kMaxSessionBytes, SessionWorker::Direction::kProtect,
                  std::move(answer));
}

void unprotectSession(DesktopServices& desktop, std::span<const std::uint8_t> blob,
                      SessionAnswer answer) {
    runProtection(desktop, blob, kMaxProtectedSessionBytes, SessionWorker::Direction::kUnprotect,
                  std::move(answer));
}

bool openAccountPage(DesktopServices& desktop, platform::WindowHandle owner) {
    return desktop.shellOpener && desktop.shellOpener->openWebPage(owner, accountPageUrl());
}

bool openSoundPage(DesktopServices& desktop, platform::WindowHandle owner,
                   platform::SoundPage page) {
    return desktop.shellOpener && desktop.shellOpener->openSoundPage(owner, page);
}

void requestHideWindow(const DesktopServices& desktop) {
    if (desktop.requestHide) desktop.requestHide();
}

std::string pickWavFile(DesktopServices& desktop, platform::WindowHandle owner) {
    std::unique_ptr<platform::FileOpenDialog> dialog;
    HResult created =
        desktop.filePicker ? desktop.filePicker->createDialog(dialog) : platform::kNoFileDialog;
    if (!failed(created) && !dialog) created = kFail;
    checkHr(created, "Cannot open the file picker");
    checkHr(dialog->setFileType("WAV audio", "*.wav"), "Cannot set the file type");
    // Best effort: the dialog still works with its default options.
    dialog->setOptions(platform::kPickFileSystemOnly | platform::kPickPathMustExist |
                       platform::kPickFileMustExist);
    const HResult shown = dialog->show(owner);
    if (shown == platform::kPickCancelled) return {};
    checkHr(shown, "Cannot show the file picker");
    checkHr(dialog->takeResult(), "Cannot get the selected file");
    std::string path;
    checkHr(dialog->resultPath(path), "Cannot read the selected path");
    return path;
}

}  // namespace sound
