// Process-loopback capture on Windows: ActivateAudioInterfaceAsync on the process-loopback
// device, a shared-mode event-driven IAudioClient with its IAudioCaptureClient, waits over Win32
// events with the stop event first, and the game's output channels from the audio sessions.
// Every Windows result is passed through unchanged.

#include "host/platform/windows/win32_process_loopback.h"

#include "host/base/clock.h"
#include "host/platform/windows/wave_format.h"

// clang-format off
#include <audiopolicy.h>
#include <mmreg.h>
#include <propidl.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

namespace sound::platform::windows {

// Manual-reset and created unsignalled: once set, it stays set for every wait that names it until
// reset(); a creation failure throws with the GetLastError code.
Win32StopEvent::Win32StopEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!event_) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "Radar stop event");
    }
}

namespace {

// The stop event as a waitable handle; only events made by this layer are given here.
HANDLE stopHandle(StopEvent& stop) noexcept {
    // Any other StopEvent type gives a null handle, which waitForStopOr turns into Failed rather
    // than waiting without a stop.
    auto* event = dynamic_cast<Win32StopEvent*>(&stop);
    return event != nullptr ? event->handle() : nullptr;
}

// WaitForMultipleObjects over {stop, other}, not all: the lower index wins when both are set.
WaitOutcome waitForStopOr(StopEvent& stop, HANDLE other, DWORD milliseconds) noexcept {
    const HANDLE handles[2] = {stopHandle(stop), other};
    // A null stop or stream/completion handle fails before waiting, so a wait never runs without
    // both events.
    if (handles[0] == nullptr || handles[1] == nullptr) return WaitOutcome::Failed;
    // WAIT_FAILED and any other return fall to Failed.
    switch (WaitForMultipleObjects(2, handles, FALSE, milliseconds)) {
        case WAIT_OBJECT_0:
            return WaitOutcome::Stop;
        case WAIT_OBJECT_0 + 1:
            return WaitOutcome::Signalled;
        case WAIT_TIMEOUT:
            return WaitOutcome::TimedOut;
        default:
            return WaitOutcome::Failed;
    }
}

// The activated IAudioClient with its capture service and stream event.
class Win32LoopbackClient final : public LoopbackClient {
  public:
    explicit Win32LoopbackClient(ComPtr<IAudioClient> client) : client_(std::move(client)) {}

    // A format that cannot be converted returns E_INVALIDARG without calling Initialize. Buffer
    // duration and periodicity 0 leave both to the shared-mode engine, and AUTOCONVERTPCM has the
    // engine convert its mix into the requested format; the event-callback flag is what lets
    // setStreamEvent attach an event afterwards.
    HResult initialise(const WaveFormatHeader& format) override {
        WAVEFORMATEXTENSIBLE header;
        if (!windows::toWaveFormat(format, header)) return E_INVALIDARG;
        constexpr DWORD kFlags = AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                 AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM;
        return client_->Initialize(AUDCLNT_SHAREMODE_SHARED, kFlags, 0, 0,
                                   reinterpret_cast<const WAVEFORMATEX*>(&header), nullptr);
    }

    HResult setStreamEvent() override {
        // Auto-reset: each wake-up consumes the event, and the packets are drained after it.
        UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!event) return HRESULT_FROM_WIN32(GetLastError());
        // The new event is kept only when the client accepts it; on failure it is closed here and
        // streamEvent_ stays null, so waitForStream answers Failed.
        const HRESULT hr = client_->SetEventHandle(event.get());
        if (FAILED(hr)) return hr;
        streamEvent_ = std::move(event);
        return hr;
    }

    HResult openCaptureService() override {
        // Until this succeeds, capture_ is empty and every packet method answers kNotInitialised.
        return client_->GetService(__uuidof(IAudioCaptureClient), capture_.putVoid());
    }

    HResult start() override { return client_->Start(); }
    HResult stop() override { return client_->Stop(); }

    HResult nextPacketSize(std::uint32_t& frames) noexcept override {
        if (!capture_) return kNotInitialised;
        UINT32 value = 0;
        const HRESULT hr = capture_->GetNextPacketSize(&value);
        frames = value;
        return hr;
    }

    // The device-position and timestamp outputs are not requested. A silent packet's bytes are to
    // be read as silence, and each successful getBuffer needs its releaseBuffer before the next
    // one.
    HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                      bool& silent) noexcept override {
        if (!capture_) return kNotInitialised;
        BYTE* buffer = nullptr;
        UINT32 count = 0;
        DWORD flags = 0;
        const HRESULT hr = capture_->GetBuffer(&buffer, &count, &flags, nullptr, nullptr);
        data = buffer;
        frames = count;
        silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
        return hr;
    }

    HResult releaseBuffer(std::uint32_t frames) noexcept override {
        if (!capture_) return kNotInitialised;
        return capture_->ReleaseBuffer(frames);
    }

    WaitOutcome waitForStream(StopEvent& stop) noexcept override {
        // No timeout: only the stop event or a stream wake-up ends the wait.
        return waitForStopOr(stop, streamEvent_.get(), INFINITE);
    }

  private:
    // Released in reverse order: the service and the event before the client.
    ComPtr<IAudioClient> client_;
    UniqueHandle streamEvent_;
    ComPtr<IAudioCaptureClient> capture_;
};

// One started activation: the completion object and the operation Windows returned.
class Win32LoopbackActivation final : public LoopbackActivation {
  public:
    Win32LoopbackActivation(ComPtr<CaptureActivation> handler,
                            ComPtr<IActivateAudioInterfaceAsyncOperation> operation)
        : handler_(std::move(handler)), operation_(std::move(operation)) {}

    // The clamp keeps the timeout a finite DWORD: e.g. -5 ms becomes 0, an immediate poll, and
    // anything huge becomes INFINITE - 1 rather than an endless wait.
    WaitOutcome waitForCompletion(StopEvent& stop, std::chrono::milliseconds timeout) override {
        return waitForStopOr(stop, handler_->completedEvent(),
                             static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
                                 timeout.count(), 0, INFINITE - 1)));
    }

    HResult result(std::unique_ptr<LoopbackClient>& client) override {
        // Cleared first, so every failure path leaves the caller without a client.
        client.reset();
        // Before the completion the outcome is not there to read.
        if (WaitForSingleObject(handler_->completedEvent(), 0) != WAIT_OBJECT_0) return E_FAIL;
        // takeClient moves the client out, so a second call returns the same result with no
        // client.
        ComPtr<IAudioClient> activated = handler_->takeClient();
        if (activated) client = makeLoopbackClient(std::move(activated));
        return handler_->activationResult();
    }

  private:
    ComPtr<CaptureActivation> handler_;
    // Kept for as long as this activation lives; not read here.
    ComPtr<IActivateAudioInterfaceAsyncOperation> operation_;
};

// The device enumerator behind the output-channel query.
class Win32OutputChannelQuery final : public OutputChannelQuery {
  public:
    explicit Win32OutputChannelQuery(ComPtr<IMMDeviceEnumerator> enumerator)
        : enumerator_(std::move(enumerator)) {}

    std::uint32_t queryGameOutputChannels(std::uint32_t processId) override {
        // The enumerator is lent, not handed over; it stays owned by enumerator_.
        return windows::queryGameOutputChannels(enumerator_.get(), processId);
    }

  private:
    ComPtr<IMMDeviceEnumerator> enumerator_;
};

// COM in the multithreaded apartment per capture thread; one CaptureActivation per attempt.
class Win32ProcessLoopback final : public ProcessLoopback {
  public:
    std::shared_ptr<StopEvent> createStopEvent() override {
        return std::make_shared<Win32StopEvent>();
    }

    // Each capture thread calls enterThread before any COM use and leaveThread when done; S_FALSE
    // (already initialised) is a success that still needs its CoUninitialize.
    HResult enterThread() override { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void leaveThread() override { CoUninitialize(); }

    HResult activate(std::uint32_t processId,
                     std::unique_ptr<LoopbackActivation>& activation) override {
        // Reset first, so on any failure the caller holds no activation.
        activation.reset();
        ComPtr<CaptureActivation> handler;
        if (FAILED(CaptureActivation::create(handler.put()))) return E_OUTOFMEMORY;

        AUDIOCLIENT_ACTIVATION_PARAMS parameters{};
        parameters.ActivationType = AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK;
        parameters.ProcessLoopbackParams.TargetProcessId = processId;
        // Includes the target's child processes in the capture.
        parameters.ProcessLoopbackParams.ProcessLoopbackMode =
            PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE;
        // Points at the parameters on this stack: Windows reads them before the call returns.
        PROPVARIANT property;
        PropVariantInit(&property);
        property.vt = VT_BLOB;
        property.blob.cbSize = sizeof parameters;
        property.blob.pBlobData = reinterpret_cast<BYTE*>(&parameters);

        ComPtr<IActivateAudioInterfaceAsyncOperation> operation;
        // The handler is passed as the completion object; the handler and operation are moved into
        // the activation only on success, and released here when the call fails.
        const HRESULT hr =
            ActivateAudioInterfaceAsync(kProcessLoopbackDevice, __uuidof(IAudioClient), &property,
                                        handler.get(), operation.put());
        if (FAILED(hr)) return hr;
        activation = makeLoopbackActivation(std::move(handler), std::move(operation));
        return hr;
    }

    HResult createOutputChannelQuery(std::unique_ptr<OutputChannelQuery>& query) override {
        query.reset();
        ComPtr<IMMDeviceEnumerator> enumerator;
        // Created in the calling thread's apartment, so enterThread must have succeeded on this
        // thread.
        const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                            __uuidof(IMMDeviceEnumerator), enumerator.putVoid());
        if (FAILED(hr)) return hr;
        query = std::make_unique<Win32OutputChannelQuery>(std::move(enumerator));
        return hr;
    }

    std::int64_t nowNanoseconds() noexcept override { return monotonicNanoseconds(); }
};

// Whether the endpoint carries an active session that belongs to `processId` alone.
bool hasActiveSessionOf(IMMDevice& endpoint, std::uint32_t processId) {
    // A failure before the loop means the endpoint has no usable session list and answers false; a
    // failure on one session only skips that session.
    ComPtr<IAudioSessionManager2> manager;
    if (FAILED(endpoint.Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                                 manager.putVoid())))
        return false;
    ComPtr<IAudioSessionEnumerator> sessions;
    if (FAILED(manager->GetSessionEnumerator(sessions.put()))) return false;
    int count = 0;
    if (FAILED(sessions->GetCount(&count))) return false;
    for (int i = 0; i < count; ++i) {
        ComPtr<IAudioSessionControl> control;
        if (FAILED(sessions->GetSession(i, control.put()))) continue;
        // Starts as Inactive, so a state that cannot be read never counts.
        AudioSessionState state = AudioSessionStateInactive;
        if (FAILED(control->GetState(&state)) || state != AudioSessionStateActive) continue;
        ComPtr<IAudioSessionControl2> control2;
        // The process id lives only on IAudioSessionControl2, so sessions without it are passed
        // over.
        if (FAILED(control->QueryInterface(__uuidof(IAudioSessionControl2), control2.putVoid())))
            continue;
        DWORD owner = 0;
        // Exactly S_OK: AUDCLNT_S_NO_SINGLE_PROCESS marks a session several processes share.
        if (control2->GetProcessId(&owner) != S_OK) continue;
        // Stops at the first match: sessions {other, game, game} end the scan at index 1.
        if (owner == processId) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<LoopbackActivation> makeLoopbackActivation(
    ComPtr<CaptureActivation> handler, ComPtr<IActivateAudioInterfaceAsyncOperation> operation) {
    return std::make_unique<Win32LoopbackActivation>(std::move(handler), std::move(operation));
}

std::unique_ptr<LoopbackClient> makeLoopbackClient(ComPtr<IAudioClient> client) {
    return std::make_unique<Win32LoopbackClient>(std::move(client));
}

std::uint32_t queryGameOutputChannels(IMMDeviceEnumerator* enumerator, std::uint32_t processId) {
    // A null enumerator and a refused or uncountable endpoint list all give 0.
    if (enumerator == nullptr) return 0;
    ComPtr<IMMDeviceCollection> endpoints;
    if (FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, endpoints.put())))
        return 0;
    UINT count = 0;
    if (FAILED(endpoints->GetCount(&count))) return 0;
    std::uint32_t largest = 0;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IMMDevice> endpoint;
        if (FAILED(endpoints->Item(i, endpoint.put()))) continue;
        // The session scan comes first, so an IAudioClient is activated only on endpoints where
        // the game plays, and only to read the mix format.
        if (!hasActiveSessionOf(*endpoint.get(), processId)) continue;
        ComPtr<IAudioClient> client;
        if (FAILED(
                endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid())))
            continue;
        CoTaskMemory<WAVEFORMATEX> mix;
        // A null format counts as a failure; the holder frees the format with task memory at the
        // end of each iteration.
        if (FAILED(client->GetMixFormat(mix.put())) || mix.get() == nullptr) continue;
        // Worked case: game sessions on 2- and 8-channel endpoints give max(0, 2) = 2, then max(2,
        // 8) = 8.
        largest = std::max<std::uint32_t>(largest, mix.get()->nChannels);
    }
    return largest;
}

}  // namespace sound::platform::windows

namespace sound {

using platform::windows::UniqueHandle;

// The new object starts at one reference; if its event or marshaler cannot be made, Release drops
// that reference to zero, deletes the object and closes any event already made.
HRESULT CaptureActivation::create(CaptureActivation** activation) noexcept {
    if (activation == nullptr) return E_POINTER;
    *activation = nullptr;
    auto* made = new (std::nothrow) CaptureActivation();
    if (made == nullptr) return E_OUTOFMEMORY;
    made->completed_ = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The object is the marshaler's outer unknown, so IMarshal's references count on it.
    const bool complete =
        made->completed_ &&
        SUCCEEDED(CoCreateFreeThreadedMarshaler(
            static_cast<IActivateAudioInterfaceCompletionHandler*>(made), made->marshaler_.put()));
    if (!complete) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *activation = made;
    return S_OK;
}

HRESULT CaptureActivation::QueryInterface(REFIID iid, void** object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IMarshal goes to the marshaler's inner unknown, which adds the reference itself, hence the
    // early return with no AddRef here; it is answered only once the marshaler exists.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IActivateAudioInterfaceCompletionHandler)) {
        *object = static_cast<IActivateAudioInterfaceCompletionHandler*>(this);
    } else if (iid == __uuidof(IAgileObject)) {
        *object = static_cast<IAgileObject*>(this);
    } else if (iid == __uuidof(IMarshal) && marshaler_) {
        return marshaler_->QueryInterface(iid, object);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CaptureActivation::AddRef() noexcept {
    return ++references_;
}

ULONG CaptureActivation::Release() noexcept {
    // Atomic because Windows can release the handler on its own thread while the capture thread
    // holds references too.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT CaptureActivation::ActivateCompleted(
    IActivateAudioInterfaceAsyncOperation* operation) noexcept {
    platform::windows::ComPtr<IUnknown> activated;
    HRESULT activateResult = E_FAIL;
    // A missing operation stores E_POINTER; a failed GetActivateResult or a failed activation
    // result is stored as it is.
    HRESULT hr = operation != nullptr
                     ? operation->GetActivateResult(&activateResult, activated.put())
                     : E_POINTER;
    if (SUCCEEDED(hr)) hr = activateResult;
    if (SUCCEEDED(hr) && activated) {
        hr = activated->QueryInterface(__uuidof(IAudioClient), client_.putVoid());
    }
    result_ = hr;
    // Last: the capture thread reads the fields as soon as it sees the event.
    SetEvent(completed_.get());
    // Always S_OK to Windows; the outcome reaches the capture thread only through result_ and
    // client_.
    return S_OK;
}

}  // namespace sound

namespace sound::platform {

std::unique_ptr<ProcessLoopback> createProcessLoopback() {
    // Each call makes a new Windows implementation with no shared state.
    return std::make_unique<windows::Win32ProcessLoopback>();
}

}  // namespace sound::platform
