// The Windows audio system: MMDevice endpoints, shared-mode WASAPI clients and the policy object
// that sets default endpoints. Every Windows result is passed through unchanged.

// initguid.h first, so that the property keys below are defined here rather than only declared.
#include <initguid.h>
// clang-format off
#include <windows.h>
#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <propidl.h>
// clang-format on

#include <cstring>
#include <string>

#include "host/platform/audio_system.h"
#include "host/platform/windows/com_ptr.h"
#include "host/platform/windows/wave_format.h"

namespace sound::platform {

namespace {

using windows::ComPtr;
using windows::CoTaskMemory;

// fromWide and toWide copy one code unit at a time, so a surrogate pair crosses intact as two
// units; that holds only because both types are 16 bits wide, which this check enforces at compile
// time.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// The undocumented policy-configuration object. Only SetDefaultEndpoint is called; the slots
// before it are declared so that it sits at its place in the table and must never be called.
const CLSID kPolicyConfigClass = {
    0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
// Passed with kPolicyConfigClass to CoCreateInstance in createPolicyConfig; the object must answer
// this interface or the call fails and no PolicyConfig is made.
const IID kPolicyConfigInterface = {
    0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};

// The declaration order fixes each slot's position after IUnknown's three methods. Adding,
// removing or reordering any entry above SetDefaultEndpoint moves its slot, so the call would run
// whatever method sits there.
class IPolicyConfig : public IUnknown {
  public:
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(PCWSTR, WAVEFORMATEX**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceFormat(PCWSTR, INT, WAVEFORMATEX**) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetDeviceFormat(PCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDeviceFormat(PCWSTR, WAVEFORMATEX*, WAVEFORMATEX*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProcessingPeriod(PCWSTR, INT, PINT64, PINT64) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProcessingPeriod(PCWSTR, PINT64) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShareMode(PCWSTR, void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShareMode(PCWSTR, void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(PCWSTR, const PROPERTYKEY&,
                                                       PROPVARIANT*) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(PCWSTR, const PROPERTYKEY&,
                                                       PROPVARIANT*) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(PCWSTR deviceId, ERole role) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEndpointVisibility(PCWSTR, INT) = 0;
};

// Reads up to the terminating zero. A null pointer and an empty string both give an empty result,
// so callers cannot tell them apart.
std::u16string fromWide(const wchar_t* text) {
    std::u16string out;
    if (text == nullptr) return out;
    for (; *text != L'\0'; ++text)
        out.push_back(static_cast<char16_t>(*text));
    return out;
}

// Keeps no terminator in the string itself; callers pass c_str(), which supplies the zero Windows
// expects.
std::wstring toWide(const std::u16string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (char16_t unit : text)
        out.push_back(static_cast<wchar_t>(unit));
    return out;
}

// IAudioCaptureClient.
class WasapiCaptureService final : public CaptureService {
  public:
    explicit WasapiCaptureService(ComPtr<IAudioCaptureClient> client)
        : client_(std::move(client)) {}

    // `value` starts at 0, so `frames` is 0 if a failing call leaves it untouched; the HRESULT is
    // returned unchanged either way.
    HResult nextPacketSize(std::uint32_t& frames) override {
        UINT32 value = 0;
        const HRESULT hr = client_->GetNextPacketSize(&value);
        frames = value;
        return hr;
    }

    HResult getBuffer(const std::uint8_t*& data, std::uint32_t& frames,
                      std::uint32_t& flags) override {
        BYTE* buffer = nullptr;
        UINT32 count = 0;
        DWORD bufferFlags = 0;
        // The two null arguments mean no device position or performance-counter time is requested.
        // On an empty queue Windows returns a success code with zero frames, which the tests call
        // kBufferEmpty.
        const HRESULT hr = client_->GetBuffer(&buffer, &count, &bufferFlags, nullptr, nullptr);
        data = buffer;
        frames = count;
        flags = bufferFlags;
        return hr;
    }

    // `frames` must be the count the last getBuffer returned, or 0; releasing without a prior get
    // returns kOutOfOrder, as the tests show.
    HResult releaseBuffer(std::uint32_t frames) override { return client_->ReleaseBuffer(frames); }

  private:
    ComPtr<IAudioCaptureClient> client_;
};

// IAudioRenderClient.
class WasapiRenderService final : public RenderService {
  public:
    explicit WasapiRenderService(ComPtr<IAudioRenderClient> client) : client_(std::move(client)) {}

    // `frames` may not exceed the buffer size minus the current padding; asking for one frame more
    // than the whole buffer gives kBufferTooLarge.
    HResult getBuffer(std::uint32_t frames, std::uint8_t*& data) override {
        BYTE* buffer = nullptr;
        const HRESULT hr = client_->GetBuffer(frames, &buffer);
        data = buffer;
        return hr;
    }

    HResult releaseBuffer(std::uint32_t frames, std::uint32_t flags) override {
        return client_->ReleaseBuffer(frames, flags);
    }

  private:
    ComPtr<IAudioRenderClient> client_;
};

// IAudioClient, always in shared mode.
class WasapiAudioClient final : public AudioClient {
  public:
    explicit WasapiAudioClient(ComPtr<IAudioClient> client) : client_(std::move(client)) {}

    // The header is copied out of Windows' memory, and CoTaskMemory frees that memory on return.
    // For the test server's extensible format cbSize is 22, so the base size plus 22 bytes are
    // copied. A larger cbSize is cut to the header size, so memcpy never writes past `bytes`.
    HResult mixFormat(WaveFormatHeader& format) override {
        CoTaskMemory<WAVEFORMATEX> mix;
        const HRESULT hr = client_->GetMixFormat(mix.put());
        if (FAILED(hr)) return hr;
        // A success code with no format would otherwise be dereferenced, so it is reported as
        // E_POINTER.
        if (mix.get() == nullptr) return E_POINTER;
        // Bytes the header does not cover read as zero, as fromBytes expects.
        std::uint8_t bytes[kWaveFormatHeaderBytes] = {};
        std::size_t size = windows::kWaveFormatBaseBytes + mix.get()->cbSize;
        if (size > sizeof bytes) size = sizeof bytes;
        std::memcpy(bytes, mix.get(), size);
        format = WaveFormatHeader::fromBytes(bytes);
        return hr;
    }

    // The HRESULT comes straight from Windows, except when toWaveFormat refuses the header, for
    // example one with extraSize 30. That case answers E_INVALIDARG without calling Windows. The
    // trailing nullptr asks for no particular audio session.
    HResult initialise(std::uint32_t streamFlags, std::int64_t bufferDuration,
                       std::int64_t periodicity, const WaveFormatHeader& format) override {
        WAVEFORMATEXTENSIBLE header;
        if (!windows::toWaveFormat(format, header)) return E_INVALIDARG;
        return client_->Initialize(AUDCLNT_SHAREMODE_SHARED, streamFlags, bufferDuration,
                                   periodicity, reinterpret_cast<const WAVEFORMATEX*>(&header),
                                   nullptr);
    }

    HResult bufferSize(std::uint32_t& frames) override {
        UINT32 value = 0;
        const HRESULT hr = client_->GetBufferSize(&value);
        frames = value;
        return hr;
    }

    HResult currentPadding(std::uint32_t& frames) override {
        UINT32 value = 0;
        const HRESULT hr = client_->GetCurrentPadding(&value);
        frames = value;
        return hr;
    }

    HResult start() override { return client_->Start(); }
    HResult stop() override { return client_->Stop(); }

    // Clearing `service` first means every failure leaves it null, which the misuse tests check.
    // Which service type works depends on the endpoint's direction: the wrong one answers
    // kWrongEndpointType.
    HResult captureService(std::unique_ptr<CaptureService>& service) override {
        service.reset();
        ComPtr<IAudioCaptureClient> client;
        const HRESULT hr = client_->GetService(__uuidof(IAudioCaptureClient), client.putVoid());
        if (FAILED(hr)) return hr;
        service = std::make_unique<WasapiCaptureService>(std::move(client));
        return hr;
    }

    HResult renderService(std::unique_ptr<RenderService>& service) override {
        service.reset();
        ComPtr<IAudioRenderClient> client;
        const HRESULT hr = client_->GetService(__uuidof(IAudioRenderClient), client.putVoid());
        if (FAILED(hr)) return hr;
        service = std::make_unique<WasapiRenderService>(std::move(client));
        return hr;
    }

  private:
    ComPtr<IAudioClient> client_;
};

// Clears a property value whatever path the read takes.
class PropertyValue {
  public:
    // Initialising in the constructor makes PropVariantClear valid in the destructor even when
    // GetValue fails before writing anything.
    PropertyValue() noexcept { PropVariantInit(&value_); }
    // Copies are deleted because two copies would both clear the same allocated value.
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
    ~PropertyValue() { PropVariantClear(&value_); }

    PROPVARIANT* put() noexcept { return &value_; }
    const PROPVARIANT& get() const noexcept { return value_; }

  private:
    PROPVARIANT value_;
};

// IPropertyStore, opened for reading.
class WasapiPropertyStore final : public PropertyStore {
  public:
    explicit WasapiPropertyStore(ComPtr<IPropertyStore> store) : store_(std::move(store)) {}

    // A success with a value that is not a non-null wide string, such as an empty property, leaves
    // `name` empty while still returning the success code.
    HResult friendlyName(std::optional<std::u16string>& name) override {
        name.reset();
        PropertyValue value;
        const HRESULT hr = store_->GetValue(PKEY_Device_FriendlyName, value.put());
        if (FAILED(hr)) return hr;
        if (value.get().vt == VT_LPWSTR && value.get().pwszVal != nullptr)
            name = fromWide(value.get().pwszVal);
        return hr;
    }

    // Only a VT_UI4 value is taken; any other type leaves `form` empty with a success code.
    HResult formFactor(std::optional<std::uint32_t>& form) override {
        form.reset();
        PropertyValue value;
        const HRESULT hr = store_->GetValue(PKEY_AudioEndpoint_FormFactor, value.put());
        if (FAILED(hr)) return hr;
        if (value.get().vt == VT_UI4) form = value.get().ulVal;
        return hr;
    }

  private:
    ComPtr<IPropertyStore> store_;
};

// IMMDevice, with IMMEndpoint queried for the direction.
class WasapiEndpoint final : public Endpoint {
  public:
    explicit WasapiEndpoint(ComPtr<IMMDevice> device) : device_(std::move(device)) {}

    // The id Windows allocates is owned by CoTaskMemory and freed after its units are copied.
    HResult id(std::u16string& id) override {
        id.clear();
        CoTaskMemory<WCHAR> text;
        const HRESULT hr = device_->GetId(text.put());
        if (FAILED(hr)) return hr;
        id = fromWide(text.get());
        return hr;
    }

    HResult state(std::uint32_t& state) override {
        DWORD value = 0;
        const HRESULT hr = device_->GetState(&value);
        state = value;
        return hr;
    }

    // The static_cast assumes DataFlow's values match EDataFlow's numbers. If QueryInterface or
    // GetDataFlow fails, `flow` is left as the caller had it.
    HResult dataFlow(DataFlow& flow) override {
        ComPtr<IMMEndpoint> endpoint;
        HRESULT hr = device_->QueryInterface(__uuidof(IMMEndpoint), endpoint.putVoid());
        if (FAILED(hr)) return hr;
        EDataFlow value = eRender;
        hr = endpoint->GetDataFlow(&value);
        if (FAILED(hr)) return hr;
        flow = static_cast<DataFlow>(value);
        return hr;
    }

    HResult openPropertyStore(std::unique_ptr<PropertyStore>& store) override {
        store.reset();
        ComPtr<IPropertyStore> properties;
        // STGM_READ opens the store for reading only, which is all friendlyName and formFactor
        // need.
        const HRESULT hr = device_->OpenPropertyStore(STGM_READ, properties.put());
        if (FAILED(hr)) return hr;
        store = std::make_unique<WasapiPropertyStore>(std::move(properties));
        return hr;
    }

    HResult activateAudioClient(std::unique_ptr<AudioClient>& client) override {
        client.reset();
        ComPtr<IAudioClient> audioClient;
        const HRESULT hr =
            device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, audioClient.putVoid());
        if (FAILED(hr)) return hr;
        client = std::make_unique<WasapiAudioClient>(std::move(audioClient));
        return hr;
    }

  private:
    ComPtr<IMMDevice> device_;
};

// IMMDeviceCollection.
class WasapiEndpointCollection final : public EndpointCollection {
  public:
    explicit WasapiEndpointCollection(ComPtr<IMMDeviceCollection> collection)
        : collection_(std::move(collection)) {}

    HResult count(std::uint32_t& count) override {
        UINT value = 0;
        const HRESULT hr = collection_->GetCount(&value);
        count = value;
        return hr;
    }

    // An out-of-range index fails inside Item, and `endpoint` stays null.
    HResult item(std::uint32_t index, std::unique_ptr<Endpoint>& endpoint) override {
        endpoint.reset();
        ComPtr<IMMDevice> device;
        const HRESULT hr = collection_->Item(index, device.put());
        if (FAILED(hr)) return hr;
        endpoint = std::make_unique<WasapiEndpoint>(std::move(device));
        return hr;
    }

  private:
    ComPtr<IMMDeviceCollection> collection_;
};

// IMMDeviceEnumerator.
class WasapiDeviceEnumerator final : public DeviceEnumerator {
  public:
    explicit WasapiDeviceEnumerator(ComPtr<IMMDeviceEnumerator> enumerator)
        : enumerator_(std::move(enumerator)) {}

    HResult enumerateEndpoints(std::unique_ptr<EndpointCollection>& endpoints) override {
        endpoints.reset();
        ComPtr<IMMDeviceCollection> collection;
        // eAll with DEVICE_STATEMASK_ALL lists both directions and every state, including
        // disabled, absent and unplugged endpoints, so callers must check state themselves.
        const HRESULT hr =
            enumerator_->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, collection.put());
        if (FAILED(hr)) return hr;
        endpoints = std::make_unique<WasapiEndpointCollection>(std::move(collection));
        return hr;
    }

    // The casts assume DataFlow and DeviceRole share EDataFlow's and ERole's numbering.
    HResult defaultEndpoint(DataFlow flow, DeviceRole role,
                            std::unique_ptr<Endpoint>& endpoint) override {
        endpoint.reset();
        ComPtr<IMMDevice> device;
        const HRESULT hr = enumerator_->GetDefaultAudioEndpoint(
            static_cast<EDataFlow>(flow), static_cast<ERole>(role), device.put());
        if (FAILED(hr)) return hr;
        // Success without a device would read as "no default" to the catalogue.
        if (!device) return E_NOTFOUND;
        endpoint = std::make_unique<WasapiEndpoint>(std::move(device));
        return hr;
    }

    HResult endpoint(const std::u16string& id, std::unique_ptr<Endpoint>& endpoint) override {
        endpoint.reset();
        ComPtr<IMMDevice> device;
        // Unknown or empty ids fail here; the code differs by platform and is returned unchanged.
        const HRESULT hr = enumerator_->GetDevice(toWide(id).c_str(), device.put());
        if (FAILED(hr)) return hr;
        endpoint = std::make_unique<WasapiEndpoint>(std::move(device));
        return hr;
    }

  private:
    ComPtr<IMMDeviceEnumerator> enumerator_;
};

// The policy object's SetDefaultEndpoint.
class WasapiPolicyConfig final : public PolicyConfig {
  public:
    explicit WasapiPolicyConfig(ComPtr<IPolicyConfig> policy) : policy_(std::move(policy)) {}

    // The id is converted to a terminated wide string for this call only; the result is whatever
    // the policy object answers.
    HResult setDefaultEndpoint(const std::u16string& id, DeviceRole role) override {
        return policy_->SetDefaultEndpoint(toWide(id).c_str(), static_cast<ERole>(role));
    }

  private:
    ComPtr<IPolicyConfig> policy_;
};

// COM per thread, objects created in-process or through the device enumerator.
class WasapiAudioSystem final : public AudioSystem {
  public:
    // Each successful call, including S_FALSE when the thread had already entered, must be matched
    // by one leaveThread, and all COM objects must be released before the last one.
    HResult enterThread() override { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void leaveThread() override { CoUninitialize(); }

    HResult createEnumerator(std::unique_ptr<DeviceEnumerator>& enumerator) override {
        enumerator.reset();
        ComPtr<IMMDeviceEnumerator> created;
        const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                            __uuidof(IMMDeviceEnumerator), created.putVoid());
        if (FAILED(hr)) return hr;
        enumerator = std::make_unique<WasapiDeviceEnumerator>(std::move(created));
        return hr;
    }

    // An in-process server only. Where the class is not registered, the REGDB code passes through
    // and `policy` stays null.
    HResult createPolicyConfig(std::unique_ptr<PolicyConfig>& policy) override {
        policy.reset();
        ComPtr<IPolicyConfig> created;
        const HRESULT hr = CoCreateInstance(kPolicyConfigClass, nullptr, CLSCTX_INPROC_SERVER,
                                            kPolicyConfigInterface, created.putVoid());
        if (FAILED(hr)) return hr;
        policy = std::make_unique<WasapiPolicyConfig>(std::move(created));
        return hr;
    }
};

}  // namespace

// The object holds no state; COM entry is tracked per thread, not per AudioSystem.
std::unique_ptr<AudioSystem> createAudioSystem() {
    return std::make_unique<WasapiAudioSystem>();
}

}  // namespace sound::platform
