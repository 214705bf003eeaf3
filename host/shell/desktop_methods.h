#pragma once

// The host logic of the desktop methods: session protection, the openers and the WAV file
// picker, over the platform's desktop services. Errors are raised as SoundError with the
// method's message; the controller turns values into channel values and back.
//
// Thread: the UI thread, like every channel call. The session methods return at once and answer
// later: their platform calls run on the session worker's thread (see SessionWorker).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/foreground.h"
#include "host/shell/desktop_services.h"

namespace sound {

// The largest session the app may protect, in bytes.
inline constexpr std::size_t kMaxSessionBytes = 8192;
// The largest blob unprotectSession accepts: a session of kMaxSessionBytes plus room for what any
// platform's protection adds (the Windows data-protection header, salt, padding and signature
// take a few hundred bytes; the Linux layout 41).
inline constexpr std::size_t kMaxProtectedSessionBytes = kMaxSessionBytes + 1024;

// The account web page that "openAccount" opens (a build setting).
std::string_view accountPageUrl();

// One session call's answer, run on a later turn of the UI thread: the bytes on success, or the
// failure's message ("Windows could not secure the session") with no bytes. The bytes are valid
// during the call only and wiped afterwards.
using SessionAnswer =
    std::function<void(std::span<const std::uint8_t> bytes, std::string_view failure)>;

// Protects 1 to kMaxSessionBytes bytes with the user's key on the session worker. Raises at once,
// without answering: "Invalid session data" for a size outside that range, "Windows could not
// secure the session" without a session worker. Otherwise `answer` gets the blob, or that failure
// when the protection fails or does not answer within the worker's time limit.
void protectSession(DesktopServices& desktop, std::span<const std::uint8_t> bytes,
                    SessionAnswer answer);
// Opens a blob of 1 to kMaxProtectedSessionBytes bytes made by protectSession; raises and answers
// as protectSession does.
void unprotectSession(DesktopServices& desktop, std::span<const std::uint8_t> blob,
                      SessionAnswer answer);

// Opens the account web page; true when a program was started for it.
bool openAccountPage(DesktopServices& desktop, platform::WindowHandle owner);
// Opens a sound settings page; false when nothing opens it on this system.
bool openSoundPage(DesktopServices& desktop, platform::WindowHandle owner,
                   platform::SoundPage page);

// Asks the main window to close (it hides to the tray); does nothing without a window.
void requestHideWindow(const DesktopServices& desktop);

// Shows the WAV file-open dialog over `owner` and returns the chosen path (UTF-8), or the empty
// string when the user cancels. A failed step raises its message with the result code:
// "Cannot open the file picker (0x80040154)".
std::string pickWavFile(DesktopServices& desktop, platform::WindowHandle owner);

}  // namespace sound
