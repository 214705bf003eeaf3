// The file picker on Windows: the common item dialog (IFileOpenDialog), in-process.

// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include <cstdint>
#include <string>
#include <utility>

#include "host/base/text.h"
#include "host/platform/file_picker.h"
#include "host/platform/windows/com_ptr.h"

namespace sound::platform {
namespace {

using windows::ComPtr;
using windows::CoTaskMemory;

// Valid because wchar_t is 16-bit on Windows, like char16_t; the pointer lives only as long as
// `text` does.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

class ComFileOpenDialog : public FileOpenDialog {
  public:
    explicit ComFileOpenDialog(ComPtr<IFileOpenDialog> dialog) : dialog_(std::move(dialog)) {}

    HResult setFileType(std::string_view name, std::string_view pattern) override {
        const std::u16string name16 = toUtf16(name);
        const std::u16string pattern16 = toUtf16(pattern);
        // The two u16strings stay alive until SetFileTypes returns; the dialog gets a single
        // filter entry.
        const COMDLG_FILTERSPEC type{wide(name16), wide(pattern16)};
        return dialog_->SetFileTypes(1, &type);
    }

    HResult setOptions(std::uint32_t options) override { return dialog_->SetOptions(options); }

    HResult show(WindowHandle owner) override {
        // The owner handle is an integer that is converted back into a window handle through
        // uintptr_t.
        return dialog_->Show(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner)));
    }

    // Fills item_; until this succeeds, resultPath answers kPickOutOfOrder.
    HResult takeResult() override { return dialog_->GetResult(item_.put()); }

    HResult resultPath(std::string& path) override {
        if (!item_) return kPickOutOfOrder;
        CoTaskMemory<wchar_t> text;
        // SIGDN_FILESYSPATH fails for items that have no file-system path, and CoTaskMemory frees
        // the returned string.
        const HRESULT hr = item_->GetDisplayName(SIGDN_FILESYSPATH, text.put());
        if (FAILED(hr)) return hr;
        path = toUtf8(reinterpret_cast<const char16_t*>(text.get()));
        return kOk;
    }

  private:
    ComPtr<IFileOpenDialog> dialog_;
    ComPtr<IShellItem> item_;
};

class ComFilePicker : public FilePicker {
  public:
    HResult createDialog(std::unique_ptr<FileOpenDialog>& dialog) override {
        ComPtr<IFileOpenDialog> created;
        // Creates the dialog in-process on the calling thread's COM apartment.
        const HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IFileOpenDialog, created.putVoid());
        if (FAILED(hr)) return hr;
        dialog = std::make_unique<ComFileOpenDialog>(std::move(created));
        return kOk;
    }
};

}  // namespace

std::unique_ptr<FilePicker> createFilePicker() {
    return std::make_unique<ComFilePicker>();
}

}  // namespace sound::platform
