#pragma once

// Fakes of the desktop services for tests of the shell methods: a session protection with a
// reversible transform whose calls a test can hold in the "key store", an opener that records its
// requests and a file picker whose every step answers what the test scripts. A test keeps the
// shared state and hands the fake to the code under test.
//
// Threads: the opener and the file picker on the UI thread only, like the real services; the
// session protection on the shell's worker thread, with its gate shared with the test's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/platform/file_picker.h"
#include "host/platform/session_protection.h"
#include "host/platform/shell_opener.h"

namespace sound::platform {

// Holds the fake protection's calls until the test lets them through, as a key store that waits
// on its unlock prompt does. Shared by the test and the fake's calls on another thread; every
// field is guarded by `mutex_`.
class FakeSessionGate {
  public:
    // Lets every waiting and later call through.
    void open();
    // Waits up to `timeout` for `condition` (called under the lock) to hold; false if it never
    // did.
    bool waitFor(const std::function<bool(const FakeSessionGate&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Set before the first call: false makes a call ignore a requested stop (a platform call that
    // cannot be cancelled), true makes it end at once with kCancelled.
    bool honoursStop = true;
    int entered = 0;         // calls that reached the gate
    int cancelled = 0;       // calls that ended through their stop
    int left = 0;            // calls that returned
    bool destroyed = false;  // the fake that holds the gate is gone

  private:
    friend class FakeSessionProtection;
    // Counts the call in, waits until the gate opens (or the stop, if honoured); kCancelled when
    // the stop ended the wait.
    HResult pass(const std::stop_token& stop);
    void leave();
    void markDestroyed();

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
};

// Blob = kFakeBlobMagic followed by every byte XOR 0xA5; anything else does not unprotect. With a
// gate, every call waits at the gate first.
class FakeSessionProtection : public SessionProtection {
  public:
    static constexpr std::uint8_t kFakeBlobMagic[4] = {'Q', 'V', 'F', 'K'};

    explicit FakeSessionProtection(std::shared_ptr<FakeSessionGate> gate = nullptr);
    ~FakeSessionProtection() override;

    // Every later call fails with `hr` (no key store); kOk restores the default. Any thread.
    void failWith(HResult hr) { failure_ = hr; }

    HResult protect(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& blob,
                    std::stop_token stop) override;
    HResult unprotect(std::span<const std::uint8_t> blob, std::vector<std::uint8_t>& bytes,
                      std::stop_token stop) override;

  private:
    std::shared_ptr<FakeSessionGate> gate_;
    std::atomic<HResult> failure_ = kOk;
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
