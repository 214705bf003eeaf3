#pragma once

// Private to the Windows layer: capture of one process's own audio through the process-loopback
// device (ActivateAudioInterfaceAsync with a completion handler), its stop event on a Win32
// event, and the channel count of the device the process plays on (audio sessions). Used through
// createProcessLoopback(); the pieces below are declared here so that tests can drive them.

// clang-format off
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
// clang-format on

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "host/platform/process_loopback.h"
#include "host/platform/windows/com_ptr.h"

namespace sound::platform::windows {

// Owns a Win32 handle (an event) and closes it when it goes; move-only.
class UniqueHandle {
  public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~UniqueHandle() { reset(); }

    HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void reset() noexcept {
        if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
    }

  private:
    HANDLE handle_ = nullptr;
};

// The activation parameters the process-loopback device reads from the VT_BLOB property (12 bytes,
// Windows' layout and names). The toolchain's headers do not declare them.
enum AUDIOCLIENT_ACTIVATION_TYPE : std::uint32_t {
    AUDIOCLIENT_ACTIVATION_TYPE_DEFAULT = 0,
    AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK = 1,
};
enum PROCESS_LOOPBACK_MODE : std::uint32_t {
    PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE = 0,
    PROCESS_LOOPBACK_MODE_EXCLUDE_TARGET_PROCESS_TREE = 1,
};
struct AUDIOCLIENT_PROCESS_LOOPBACK_PARAMS {
    DWORD TargetProcessId;
    PROCESS_LOOPBACK_MODE ProcessLoopbackMode;
};
struct AUDIOCLIENT_ACTIVATION_PARAMS {
    AUDIOCLIENT_ACTIVATION_TYPE ActivationType;
    AUDIOCLIENT_PROCESS_LOOPBACK_PARAMS ProcessLoopbackParams;
};
static_assert(sizeof(AUDIOCLIENT_ACTIVATION_PARAMS) == 12, "Windows reads exactly 12 bytes");

// The virtual device that captures one process tree instead of an endpoint.
inline constexpr const wchar_t* kProcessLoopbackDevice = L"VAD\\Process_Loopback";

// The stop event of the capture thread: a manual-reset Win32 event, so that the thread's waits
// can name it beside the activation's and the stream's events.
class Win32StopEvent final : public StopEvent {
  public:
    // Raises std::system_error when Windows cannot make the event.
    Win32StopEvent();
    void set() noexcept override { SetEvent(event_.get()); }
    void reset() noexcept override { ResetEvent(event_.get()); }
    bool isSet() const noexcept override {
        return WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0;
    }
    HANDLE handle() const noexcept { return event_.get(); }

  private:
    UniqueHandle event_;
};

// The largest mix-format channel count among the active render endpoints on which `processId`
// has an active audio session of its own (a session shared by several processes does not
// count); 0 when there is none. Errors on one endpoint or session only skip it. Capture thread,
// in COM.
std::uint32_t queryGameOutputChannels(IMMDeviceEnumerator* enumerator, std::uint32_t processId);

}  // namespace sound::platform::windows

namespace sound {

// The completion handler of one process-loopback activation. Windows calls it on a system
// thread, so it is agile: it aggregates the free-threaded marshaler (IMarshal) and says so with
// IAgileObject. The completion only stores the outcome and sets the completed event last; the
// capture thread reads the outcome once that event is set. A new object serves every attempt.
class CaptureActivation final : public IActivateAudioInterfaceCompletionHandler,
                                public IAgileObject {
  public:
    // A new object whose one reference the caller owns; E_OUTOFMEMORY when the object, its
    // completed event or its marshaler cannot be made.
    static HRESULT create(CaptureActivation** activation) noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    // System thread: the activation's result, its IAudioClient when all went well, then the
    // completed event. Always S_OK.
    HRESULT STDMETHODCALLTYPE
    ActivateCompleted(IActivateAudioInterfaceAsyncOperation* operation) noexcept override;

    // Manual-reset, set when the completion has stored its outcome.
    HANDLE completedEvent() const noexcept { return completed_.get(); }
    // After the completed event: the activation's result (E_FAIL until then).
    HRESULT activationResult() const noexcept { return result_; }
    // After the completed event: the activated client, handed over once.
    platform::windows::ComPtr<IAudioClient> takeClient() noexcept { return std::move(client_); }

  private:
    CaptureActivation() noexcept = default;
    ~CaptureActivation() = default;

    std::atomic<ULONG> references_{1};
    platform::windows::ComPtr<IUnknown> marshaler_;  // inner unknown of the aggregated marshaler
    platform::windows::UniqueHandle completed_;
    // Written by the completion before the event is set, read by the capture thread after.
    platform::windows::ComPtr<IAudioClient> client_;
    HRESULT result_ = E_FAIL;
};

}  // namespace sound

namespace sound::platform::windows {

// The capture thread's view of one started activation (its completion object and operation) and
// of an activated client, as createProcessLoopback() makes them; declared for tests.
std::unique_ptr<LoopbackActivation> makeLoopbackActivation(
    ComPtr<CaptureActivation> handler, ComPtr<IActivateAudioInterfaceAsyncOperation> operation);
std::unique_ptr<LoopbackClient> makeLoopbackClient(ComPtr<IAudioClient> client);

}  // namespace sound::platform::windows
