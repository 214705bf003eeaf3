/*
 * Fakes of the desktop services, each driven by a state object shared with the test through a
 * shared_ptr, so the test can script answers before a call and read what was asked after it. The
 * file dialog records every argument, returns the scripted results and enforces the order show,
 * then takeResult, then resultPath. The session protection first passes the optional gate, then
 * applies the scripted failure, then transforms bytes. The gate counts calls in and out and blocks
 * them until the test opens it.
 */
#include "host/platform/fake/fake_desktop.h"

#include <algorithm>
#include <utility>

namespace sound::platform {
namespace {

// XOR with one mask is its own inverse, so unprotect undoes protect byte by byte: 0x00 becomes
// 0xA5 and back to 0x00.
constexpr std::uint8_t kMask = 0xA5;

// Step flags live in the dialog, not in the shared state, so every dialog created starts unshown
// even when the picker state is reused.
class FakeFileOpenDialog : public FileOpenDialog {
  public:
    explicit FakeFileOpenDialog(std::shared_ptr<FakeFilePickerState> state)
        : state_(std::move(state)) {}

    HResult setFileType(std::string_view name, std::string_view pattern) override {
        state_->fileTypeName = name;
        state_->fileTypePattern = pattern;
        return state_->fileType;
    }
    HResult setOptions(std::uint32_t options) override {
        state_->optionsSet = options;
        return state_->options;
    }
    HResult show(WindowHandle owner) override {
        state_->shownOver = owner;
        ++state_->showCalls;
        // Only a successful scripted show unlocks takeResult; after a failed show it answers
        // kPickOutOfOrder.
        shown_ = state_->show == kOk;
        return state_->show;
    }
    HResult takeResult() override {
        if (!shown_) return kPickOutOfOrder;
        // Likewise, resultPath works only after a takeResult whose scripted result was kOk.
        taken_ = state_->result == kOk;
        return state_->result;
    }
    HResult resultPath(std::string& path) override {
        if (!taken_) return kPickOutOfOrder;
        if (failed(state_->path)) return state_->path;
        path = state_->chosenPath;
        return kOk;
    }

  private:
    std::shared_ptr<FakeFilePickerState> state_;
    bool shown_ = false;
    bool taken_ = false;
};

}  // namespace

void FakeSessionGate::open() {
    {
        const std::lock_guard lock(mutex_);
        // The flag is set under the lock before notifying, so a waiter that rechecks its predicate
        // cannot miss it.
        open_ = true;
    }
    changed_.notify_all();
}

bool FakeSessionGate::waitFor(const std::function<bool(const FakeSessionGate&)>& condition,
                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition runs with mutex_ held, so the counters it reads are consistent with each
    // other.
    return changed_.wait_for(lock, timeout, [&] { return condition(*this); });
}

HResult FakeSessionGate::pass(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    ++entered;
    // Wakes a test waiting in waitFor for `entered` to grow.
    changed_.notify_all();
    if (honoursStop) {
        // Wakes on the stop as well as on open().
        if (!changed_.wait(lock, stop, [this] { return open_; })) {
            ++cancelled;
            return kCancelled;
        }
    } else {
        changed_.wait(lock, [this] { return open_; });
    }
    return kOk;
}

void FakeSessionGate::leave() {
    {
        const std::lock_guard lock(mutex_);
        ++left;
    }
    changed_.notify_all();
}

void FakeSessionGate::markDestroyed() {
    {
        const std::lock_guard lock(mutex_);
        destroyed = true;
    }
    changed_.notify_all();
}

FakeSessionProtection::FakeSessionProtection(std::shared_ptr<FakeSessionGate> gate)
    : gate_(std::move(gate)) {}

FakeSessionProtection::~FakeSessionProtection() {
    if (gate_) gate_->markDestroyed();
}

HResult FakeSessionProtection::protect(std::span<const std::uint8_t> bytes,
                                       std::vector<std::uint8_t>& blob, std::stop_token stop) {
    blob.clear();
    HResult hr = gate_ ? gate_->pass(stop) : kOk;
    // The scripted failure replaces only a successful gate result, so a cancelled call still
    // reports kCancelled.
    if (!failed(hr)) hr = failure_;
    if (!failed(hr)) {
        blob.reserve(std::size(kFakeBlobMagic) + bytes.size());
        blob.assign(std::begin(kFakeBlobMagic), std::end(kFakeBlobMagic));
        for (const std::uint8_t byte : bytes)
            blob.push_back(byte ^ kMask);
    }
    // leave() runs on every path once pass() has returned, so `left` reaches `entered` when every
    // call has finished.
    if (gate_) gate_->leave();
    return hr;
}

HResult FakeSessionProtection::unprotect(std::span<const std::uint8_t> blob,
                                         std::vector<std::uint8_t>& bytes, std::stop_token stop) {
    bytes.clear();
    HResult hr = gate_ ? gate_->pass(stop) : kOk;
    if (!failed(hr)) hr = failure_;
    const std::size_t header = std::size(kFakeBlobMagic);
    // A blob shorter than the header, or one whose first bytes differ from kFakeBlobMagic, is
    // refused with kInvalidArg; a 3-byte blob is refused this way.
    if (!failed(hr) &&
        (blob.size() < header || !std::equal(blob.begin(), blob.begin() + header, kFakeBlobMagic)))
        hr = kInvalidArg;
    if (!failed(hr)) {
        bytes.reserve(blob.size() - header);
        for (const std::uint8_t byte : blob.subspan(header))
            bytes.push_back(byte ^ kMask);
    }
    if (gate_) gate_->leave();
    return hr;
}

FakeShellOpener::FakeShellOpener(std::shared_ptr<FakeShellOpenerState> state)
    : state_(std::move(state)) {}

bool FakeShellOpener::openWebPage(WindowHandle owner, std::string_view url) {
    // Web requests carry SoundPage::Settings, the field's default, so they compare equal to a
    // FakeOpenRequest built with only owner and url.
    state_->requests.push_back({owner, std::string(url), SoundPage::Settings});
    return state_->accept;
}

bool FakeShellOpener::openSoundPage(WindowHandle owner, SoundPage page) {
    state_->requests.push_back({owner, {}, page});
    return state_->accept;
}

FakeFilePicker::FakeFilePicker(std::shared_ptr<FakeFilePickerState> state)
    : state_(std::move(state)) {}

HResult FakeFilePicker::createDialog(std::unique_ptr<FileOpenDialog>& dialog) {
    // A failed create leaves `dialog` untouched and is not counted in dialogsCreated.
    if (failed(state_->create)) return state_->create;
    ++state_->dialogsCreated;
    dialog = std::make_unique<FakeFileOpenDialog>(state_);
    return kOk;
}

}  // namespace sound::platform
