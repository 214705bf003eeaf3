#pragma once

// The system's dialog for choosing one file to open, in the steps the host logic drives: create,
// set the file type and options, show modally over the main window, read the chosen path. Every
// step answers a result code with the Windows meaning, so a failure reads the same on each system.
// Windows: the common item dialog (IFileOpenDialog). Linux: QFileDialog. Fake: scripted results.
//
// Thread: the UI thread (on Windows a single-threaded COM apartment); show() runs a modal loop.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/platform/foreground.h"

namespace sound::platform {

// Dialog options, with the values of the Windows FILEOPENDIALOGOPTIONS bits.
inline constexpr std::uint32_t kPickFileSystemOnly = 0x40;   // FOS_FORCEFILESYSTEM
inline constexpr std::uint32_t kPickPathMustExist = 0x800;   // FOS_PATHMUSTEXIST
inline constexpr std::uint32_t kPickFileMustExist = 0x1000;  // FOS_FILEMUSTEXIST

// HRESULT_FROM_WIN32(ERROR_CANCELLED): the user closed the dialog without choosing.
inline constexpr HResult kPickCancelled = kCancelled;
// REGDB_E_CLASSNOTREG: no dialog can be made on this system.
inline constexpr HResult kNoFileDialog = static_cast<HResult>(0x80040154u);
// E_UNEXPECTED: a step asked for before the one it needs.
inline constexpr HResult kPickOutOfOrder = static_cast<HResult>(0x8000FFFFu);

// One open-file dialog, used once.
class FileOpenDialog {
  public:
    virtual ~FileOpenDialog() = default;
    // Offers exactly one file type: its display name and its pattern ("*.wav").
    virtual HResult setFileType(std::string_view name, std::string_view pattern) = 0;
    // Sets the kPick* option bits.
    virtual HResult setOptions(std::uint32_t options) = 0;
    // Shows the dialog modally over `owner` (kNoWindow: no owner) until the user chooses or
    // cancels; kPickCancelled when they cancel.
    virtual HResult show(WindowHandle owner) = 0;
    // Takes the item the user chose.
    virtual HResult takeResult() = 0;
    // The chosen item's file-system path as UTF-8.
    virtual HResult resultPath(std::string& path) = 0;
};

// Makes open-file dialogs.
class FilePicker {
  public:
    virtual ~FilePicker() = default;
    virtual HResult createDialog(std::unique_ptr<FileOpenDialog>& dialog) = 0;
};

// The platform's file picker (the only place that chooses a platform).
std::unique_ptr<FilePicker> createFilePicker();

}  // namespace sound::platform
