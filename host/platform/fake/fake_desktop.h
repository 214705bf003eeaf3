#pragma once

// Fakes of the desktop services for tests of the shell methods: a session protection with a
// reversible transform, an opener that records its requests and a file picker whose every step
// answers what the test scripts. A test keeps the shared state and hands the fake to the code
// under test.
//
// Threads: the UI thread only, like the real services.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/file_picker.h"
#include "host/platform/session_protection.h"
#include "host/platform/shell_opener.h"

namespace sound::platform {

// Blob = kFakeBlobMagic followed by every byte XOR 0xA5; anything else does not unprotect.
class FakeSessionProtection : public SessionProtection {
  public:
    static constexpr std::uint8_t kFakeBlobMagic[4] = {'Q', 'V', 'F', 'K'};

    // Every later call fails with `hr` (no key store); kOk restores the default.
    void failWith(HResult hr) { failure_ = hr; }

    HResult protect(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& blob) override;
    HResult unprotect(std::span<const std::uint8_t> blob,
                      std::vector<std::uint8_t>& bytes) override;

  private:
    HResult failure_ = kOk;
};

// One request the opener received.
struct FakeOpenRequest {
    WindowHandle owner = kNoWindow;
    std::string url;  // empty for a sound page
    SoundPage page = SoundPage::Settings;
    friend bool operator==(const FakeOpenRequest&, const FakeOpenRequest&) = default;
};

struct FakeShellOpenerState {
    bool accept = true;  // what every request answers
    std::vector<FakeOpenRequest> requests;
};

class FakeShellOpener : public ShellOpener {
  public:
    explicit FakeShellOpener(std::shared_ptr<FakeShellOpenerState> state);
    bool openWebPage(WindowHandle owner, std::string_view url) override;
    bool openSoundPage(WindowHandle owner, SoundPage page) override;

  private:
    std::shared_ptr<FakeShellOpenerState> state_;
};

// What each step of the fake dialog answers, and what the code under test asked of it.
struct FakeFilePickerState {
    HResult create = kOk;
    HResult fileType = kOk;
    HResult options = kOk;
    HResult show = kOk;
    HResult result = kOk;
    HResult path = kOk;
    std::string chosenPath = "/music/take one.wav";

    int dialogsCreated = 0;
    std::string fileTypeName;
    std::string fileTypePattern;
    std::uint32_t optionsSet = 0;
    WindowHandle shownOver = kNoWindow;
    int showCalls = 0;
};

class FakeFilePicker : public FilePicker {
  public:
    explicit FakeFilePicker(std::shared_ptr<FakeFilePickerState> state);
    HResult createDialog(std::unique_ptr<FileOpenDialog>& dialog) override;

  private:
    std::shared_ptr<FakeFilePickerState> state_;
};

}  // namespace sound::platform
