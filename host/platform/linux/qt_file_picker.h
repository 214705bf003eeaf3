#pragma once

// The file picker on Linux: a QFileDialog for one existing file, modal over the main window (the
// widget whose native window is the owner handle). Needs the process's QApplication; without one
// no dialog can be made.

#include "host/platform/file_picker.h"

namespace sound::platform {

class QtFilePicker : public FilePicker {
  public:
    HResult createDialog(std::unique_ptr<FileOpenDialog>& dialog) override;
};

}  // namespace sound::platform
