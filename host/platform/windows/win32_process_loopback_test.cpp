// The Windows process-loopback layer: the activation's completion object against scripted
// operations, and the real activation and session query under Wine against the private test
// sound server (scripts/start-sound-server; "Headphones" is its default output).

#include "host/platform/windows/win32_process_loopback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// clang-format off
#include <audiopolicy.h>
// clang-format on

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "host/platform/testing/stub_com_objects.h"
#include "host/platform/testing/test_environment.h"

namespace sound {
namespace {

using namespace std::chrono_literals;
using platform::WaitOutcome;
using platform::windows::ComPtr;
using platform::windows::CoTaskMemory;

bool isSet(HANDLE event) {
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// The object the scripted activation hands back: an IAudioClient that does nothing, or (when it
// must not answer IAudioClient) only an IUnknown. Records whether the completed event was already
// set when the completion asked it for the client.
class FakeActivated final : public platform::windows::StubAudioClient {
  public:
    explicit FakeActivated(bool answersClient) : answersClient_(answersClient) {}

    HANDLE watched = nullptr;  // the completed event under test
    bool queried = false;
    bool eventSetWhenQueried = false;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid == __uuidof(IAudioClient)) {
            queried = true;
            eventSetWhenQueried = isSet(watched);
            if (!answersClient_) return E_NOINTERFACE;
        } else if (iid != __uuidof(IUnknown)) {
            return E_NOINTERFACE;
        }
        *object = static_cast<IAudioClient*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    ULONG references = 0;  // held by others than the test, which owns the object on its stack

  private:
    bool answersClient_;
};

// A finished activation as Windows reports it: the call's own result, the activation's result
// and the activated interface.
class FakeOperation final : public IActivateAudioInterfaceAsyncOperation {
  public:
    FakeOperation(HRESULT call, HRESULT activation, IUnknown* activated)
        : call_(call), activation_(activation), activated_(activated) {}

    HANDLE watched = nullptr;
    bool eventSetWhenAsked = false;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetActivateResult(HRESULT* result, IUnknown** activated) override {
        eventSetWhenAsked = isSet(watched);
        *activated = nullptr;
        if (FAILED(call_)) return call_;
        *result = activation_;
        if (activated_ != nullptr) {
            activated_->AddRef();
            *activated = activated_;
        }
        return S_OK;
    }

  private:
    HRESULT call_;
    HRESULT activation_;
    IUnknown* activated_;
};

ComPtr<CaptureActivation> makeActivation() {
    ComPtr<CaptureActivation> activation;
    EXPECT_EQ(CaptureActivation::create(activation.put()), S_OK);
    return activation;
}

// One reference more and one less, so the count can be read without changing it.
template <typename Interface>
ULONG references(Interface* object) {
    object->AddRef();
    return object->Release();
}

TEST(CaptureActivation, AnswersItsInterfacesAndOneIdentity) {
    ComPtr<CaptureActivation> activation = makeActivation();
    ASSERT_TRUE(activation);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(activation->QueryInterface(__uuidof(IUnknown), identity.putVoid()), S_OK);

    for (const IID& iid : {__uuidof(IUnknown), __uuidof(IActivateAudioInterfaceCompletionHandler),
                           __uuidof(IAgileObject), __uuidof(IMarshal)}) {
        ComPtr<IUnknown> answered;
        ASSERT_EQ(activation->QueryInterface(iid, answered.putVoid()), S_OK);
        ASSERT_TRUE(answered);
        // Every interface leads back to the same object, the marshaler's included.
        ComPtr<IUnknown> back;
        ASSERT_EQ(answered->QueryInterface(__uuidof(IUnknown), back.putVoid()), S_OK);
        EXPECT_EQ(back.get(), identity.get());
    }

    ComPtr<IUnknown> none;
    EXPECT_EQ(activation->QueryInterface(__uuidof(IStream), none.putVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
    EXPECT_EQ(activation->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
}

TEST(CaptureActivation, CountsReferencesOnTheOuterObjectAlsoThroughTheMarshaler) {
    ComPtr<CaptureActivation> activation = makeActivation();
    ASSERT_TRUE(activation);
    EXPECT_EQ(references(activation.get()), 1u);
    EXPECT_EQ(activation->AddRef(), 2u);
    EXPECT_EQ(activation->Release(), 1u);
    {
        ComPtr<IMarshal> marshal;
        ASSERT_EQ(activation->QueryInterface(__uuidof(IMarshal), marshal.putVoid()), S_OK);
        EXPECT_EQ(references(activation.get()), 2u);
        marshal->AddRef();
        EXPECT_EQ(references(activation.get()), 3u);
        marshal->Release();
    }
    EXPECT_EQ(references(activation.get()), 1u);
}

TEST(CaptureActivation, StartsNotCompletedWithoutClientAndWithEFail) {
    ComPtr<CaptureActivation> activation = makeActivation();
    ASSERT_TRUE(activation);
    ASSERT_NE(activation->completedEvent(), nullptr);
    EXPECT_FALSE(isSet(activation->completedEvent()));
    EXPECT_EQ(activation->activationResult(), E_FAIL);
    EXPECT_FALSE(activation->takeClient());
}

struct CompletionCase {
    const char* name;
    HRESULT call;        // GetActivateResult's own result
    HRESULT activation;  // the activation's result it reports
    int activated;       // 0 none, 1 an IAudioClient, 2 an object without IAudioClient
    HRESULT expected;    // the stored activation result
    bool expectClient;
};

void PrintTo(const CompletionCase& c, std::ostream* out) {
    *out << c.name;
}

class CaptureActivationCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CaptureActivationCompletion, StoresTheOutcomeAndSetsTheEventLast) {
    const CompletionCase& c = GetParam();
    ComPtr<CaptureActivation> activation = makeActivation();
    ASSERT_TRUE(activation);
    FakeActivated activated(c.activated == 1);
    activated.watched = activation->completedEvent();
    FakeOperation operation(c.call, c.activation, c.activated != 0 ? &activated : nullptr);
    operation.watched = activation->completedEvent();

    EXPECT_EQ(activation->ActivateCompleted(&operation), S_OK);

    EXPECT_TRUE(isSet(activation->completedEvent()));
    EXPECT_FALSE(operation.eventSetWhenAsked);
    EXPECT_FALSE(activated.eventSetWhenQueried);
    // The client is asked for only when the call and the activation both succeeded.
    EXPECT_EQ(activated.queried, SUCCEEDED(c.call) && SUCCEEDED(c.activation) && c.activated != 0);
    EXPECT_EQ(activation->activationResult(), c.expected);
    ComPtr<IAudioClient> client = activation->takeClient();
    EXPECT_EQ(client.get(), c.expectClient ? static_cast<IAudioClient*>(&activated) : nullptr);
    client.reset();
    // Every reference the completion took on the activated object is given back.
    EXPECT_EQ(activated.references, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CaptureActivationCompletion,
    ::testing::Values(
        CompletionCase{"Success", S_OK, S_OK, 1, S_OK, true},
        CompletionCase{"ActivationRefused", S_OK, E_ACCESSDENIED, 0, E_ACCESSDENIED, false},
        CompletionCase{"ResultCallFails", E_UNEXPECTED, S_OK, 1, E_UNEXPECTED, false},
        CompletionCase{"NoAudioClient", S_OK, S_OK, 2, E_NOINTERFACE, false},
        // Success without an interface: the capture thread turns the missing client into E_FAIL.
        CompletionCase{"SuccessWithoutInterface", S_OK, S_OK, 0, S_OK, false}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return info.param.name; });

// The capture thread's side of an activation: it waits for the completion that a system thread
// delivers, times out before it, and hands the client over once it is there.
TEST(LoopbackActivation, WaitsForTheCompletionFromAnotherThread) {
    ComPtr<CaptureActivation> handler = makeActivation();
    ASSERT_TRUE(handler);
    CaptureActivation* completion = handler.get();
    completion->AddRef();  // the system's reference, given back by the completing thread
    std::unique_ptr<platform::LoopbackActivation> activation =
        platform::windows::makeLoopbackActivation(std::move(handler), {});
    platform::windows::Win32StopEvent stop;

    EXPECT_EQ(activation->waitForCompletion(stop, 10ms), WaitOutcome::TimedOut);
    std::unique_ptr<platform::LoopbackClient> client;
    EXPECT_EQ(activation->result(client), E_FAIL);  // nothing to read before the completion
    EXPECT_FALSE(client);

    FakeActivated activated(true);
    activated.watched = completion->completedEvent();
    FakeOperation operation(S_OK, S_OK, &activated);
    operation.watched = completion->completedEvent();
    std::thread system([&] {
        completion->ActivateCompleted(&operation);
        completion->Release();
    });
    // 2500 ms is the capture thread's limit; the completion comes at once.
    EXPECT_EQ(activation->waitForCompletion(stop, 2500ms), WaitOutcome::Signalled);
    system.join();
    EXPECT_EQ(activation->result(client), S_OK);
    EXPECT_TRUE(client);

    // Completed and stopped at once: the stop wins.
    stop.set();
    EXPECT_EQ(activation->waitForCompletion(stop, 0ms), WaitOutcome::Stop);
    client.reset();
    activation.reset();
    EXPECT_EQ(activated.references, 0u);
}

TEST(Win32StopEvent, StaysSetUntilReset) {
    platform::windows::Win32StopEvent stop;
    EXPECT_FALSE(stop.isSet());
    stop.set();
    EXPECT_TRUE(stop.isSet());
    EXPECT_TRUE(stop.isSet());  // testing does not consume a manual-reset event
    stop.reset();
    EXPECT_FALSE(stop.isSet());
}

// COM in the multithreaded apartment, as on the capture thread, and the test server's default
// output. Skips when no output is active, unless the run requires the sound server.
class WineLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        loopback_ = platform::createProcessLoopback();
        ASSERT_TRUE(SUCCEEDED(loopback_->enterThread()));
        entered_ = true;
        ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                   __uuidof(IMMDeviceEnumerator), enumerator_.putVoid()),
                  S_OK);
        if (FAILED(enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, output_.put()))) {
            QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                    "no active output; is the test sound server "
                                    "running (scripts/start-sound-server)?");
        }
    }
    void TearDown() override {
        output_.reset();
        enumerator_.reset();
        if (entered_) loopback_->leaveThread();
    }

    std::unique_ptr<platform::ProcessLoopback> loopback_;
    bool entered_ = false;
    ComPtr<IMMDeviceEnumerator> enumerator_;
    ComPtr<IMMDevice> output_;
};

// Wine 8 has no process-loopback device: the activation is accepted and completes at once, and
// the completion reports ERROR_FILE_NOT_FOUND as a result code, as for any unknown device path.
TEST_F(WineLoopback, ProcessLoopbackActivationCompletesWithWinesRefusal) {
    std::shared_ptr<platform::StopEvent> stop = loopback_->createStopEvent();
    std::unique_ptr<platform::LoopbackActivation> activation;
    const HResult started = loopback_->activate(GetCurrentProcessId(), activation);
    ASSERT_EQ(started, S_OK);
    ASSERT_TRUE(activation);
    // 2500 ms is the capture thread's limit; Wine answers well within it.
    EXPECT_EQ(activation->waitForCompletion(*stop, 2500ms), WaitOutcome::Signalled);
    std::unique_ptr<platform::LoopbackClient> client;
    const HResult result = activation->result(client);
    RecordProperty("activationResult", std::to_string(static_cast<std::uint32_t>(result)));
    constexpr std::uint32_t kNoSuchDevice =
        0x80070002u;  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
    EXPECT_EQ(static_cast<std::uint32_t>(result), kNoSuchDevice) << std::hex << result;
    EXPECT_FALSE(client);

    // With both the completed event and the stop event set, the stop wins.
    stop->set();
    EXPECT_EQ(activation->waitForCompletion(*stop, 0ms), WaitOutcome::Stop);
}

TEST_F(WineLoopback, NoOutputChannelsForAProcessWithoutSession) {
    constexpr std::uint32_t kNoSuchProcess = 0xFFFFFFF0u;  // process ids are multiples of 4
    EXPECT_EQ(platform::windows::queryGameOutputChannels(enumerator_.get(), kNoSuchProcess), 0u);
    EXPECT_EQ(platform::windows::queryGameOutputChannels(nullptr, GetCurrentProcessId()), 0u);
}

TEST_F(WineLoopback, OutputChannelsOfOurOwnProcessWhilePlaying) {
    // Nothing played yet: our process has no active session.
    EXPECT_EQ(platform::windows::queryGameOutputChannels(enumerator_.get(), GetCurrentProcessId()),
              0u);

    ComPtr<IAudioClient> client;
    ASSERT_EQ(output_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid()),
              S_OK);
    CoTaskMemory<WAVEFORMATEX> mix;
    ASSERT_EQ(client->GetMixFormat(mix.put()), S_OK);
    const WAVEFORMATEX& format = *mix.get();
    constexpr REFERENCE_TIME kBuffer = 2000000;  // 200 ms in units of 100 ns
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kBuffer, 0, &format, nullptr), S_OK);
    UINT32 frames = 0;
    ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
    ComPtr<IAudioRenderClient> render;
    ASSERT_EQ(client->GetService(__uuidof(IAudioRenderClient), render.putVoid()), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(render->GetBuffer(frames, &data), S_OK);
    // A quiet tone of our own frequency, so that concurrent tests on the shared server can tell
    // it from theirs; the mix format is 32-bit float.
    constexpr double kToneHz = 1303.0;
    constexpr float kToneAmplitude = 0.01f;  // −40 dBFS
    for (UINT32 i = 0; i < frames; ++i) {
        const float sample =
            kToneAmplitude *
            static_cast<float>(std::sin(2.0 * 3.141592653589793 * kToneHz * i /
                                        static_cast<double>(format.nSamplesPerSec)));
        for (WORD c = 0; c < format.nChannels; ++c)
            std::memcpy(data + (std::size_t{i} * format.nChannels + c) * 4, &sample, 4);
    }
    ASSERT_EQ(render->ReleaseBuffer(frames, 0), S_OK);
    ASSERT_EQ(client->Start(), S_OK);

    const std::uint32_t playing =
        platform::windows::queryGameOutputChannels(enumerator_.get(), GetCurrentProcessId());
    EXPECT_EQ(client->Stop(), S_OK);
    RecordProperty("playingChannels", std::to_string(playing));
    // Wine 8 lists no sessions (GetSessionEnumerator answers E_NOTIMPL), so it finds none; where
    // sessions are listed, our playing stream makes the output's channel count the answer.
    ComPtr<IAudioSessionManager2> manager;
    ASSERT_EQ(
        output_->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr, manager.putVoid()),
        S_OK);
    ComPtr<IAudioSessionEnumerator> sessions;
    if (manager->GetSessionEnumerator(sessions.put()) == E_NOTIMPL) {
        EXPECT_EQ(playing, 0u);
    } else {
        EXPECT_EQ(playing, format.nChannels);
    }
}

}  // namespace
}  // namespace sound
