// The game's output-channel query against scripted endpoints and sessions: which sessions count,
// which endpoint's mix format is read, and that every reference taken is given back.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "host/platform/testing/stub_com_objects.h"
#include "host/platform/windows/win32_process_loopback.h"

namespace sound::platform::windows {
namespace {

// The counting cases compare each session's process id against this value and pass it to
// queryGameOutputChannels as the process asked about.
constexpr DWORD kGame = 4242;                     // the game's process id
constexpr DWORD kOther = 1000;                    // another process
constexpr HRESULT kNoSingleProcess = 0x0889000D;  // AUDCLNT_S_NO_SINGLE_PROCESS, a success code

// Every default describes an active session owned by the game alone, so a case spells out only
// what differs through designated initializers, and `{}` is a session that counts.
struct SessionScript {
    AudioSessionState state = AudioSessionStateActive;
    DWORD process = kGame;
    HRESULT processResult = S_OK;  // what GetProcessId answers
    bool answersControl2 = true;
};

// Aggregate order is mix channels, sessions, session-list switch, so `{8, {kGameActive}}` is an
// 8-channel endpoint with one game session and a trailing `false` takes its session list away.
struct EndpointScript {
    WORD mixChannels = 2;
    std::vector<SessionScript> sessions;
    bool listsSessions = true;  // false: GetSessionEnumerator answers E_NOTIMPL, as under Wine 8
};

// The objects are owned by the test; the counts show what the code under test still holds.
class FakeSession final : public StubSessionControl {
  public:
    explicit FakeSession(SessionScript script) : script_(script) {}
    ULONG references = 0;

    // Every interface answered is this same object with one more reference, so the query must
    // Release each one it asks for; with answersControl2 false the IAudioSessionControl2 request
    // fails with a null output.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        const bool answers = iid == __uuidof(IUnknown) || iid == __uuidof(IAudioSessionControl) ||
                             (iid == __uuidof(IAudioSessionControl2) && script_.answersControl2);
        if (!answers) return E_NOINTERFACE;
        *object = static_cast<IAudioSessionControl2*>(this);
        AddRef();
        return S_OK;
    }
    // Counting only: nothing is deleted here, and a Release below zero wraps the unsigned count to
    // a large value that allReleased reports as unreleased.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* state) override {
        *state = script_.state;
        return S_OK;
    }
    // The scripted id is written even when the result is a failure or the shared-session success
    // code, so only the returned HRESULT can keep a session from counting.
    HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* process) override {
        *process = script_.process;
        return script_.processResult;
    }

  private:
    SessionScript script_;
};

class FakeMixClient final : public StubAudioClient {
  public:
    explicit FakeMixClient(WORD channels) : channels_(channels) {}
    ULONG references = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // Allocated with CoTaskMemAlloc as the real call does, so the caller's task-memory holder
    // frees it; every field but nChannels is zero.
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        auto* mix = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        if (mix == nullptr) return E_OUTOFMEMORY;
        *mix = WAVEFORMATEX{};
        mix->nChannels = channels_;
        *format = mix;
        return S_OK;
    }

  private:
    WORD channels_;
};

// One render endpoint with its session manager and session list.
class FakeEndpoint final : public StubDevice,
                           public StubSessionManager,
                           public IAudioSessionEnumerator {
  public:
    // The endpoint is also its own session manager and session enumerator, so `references` counts
    // the device, manager and enumerator references together.
    explicit FakeEndpoint(const EndpointScript& script)
        : client(script.mixChannels), listsSessions_(script.listsSessions) {
        for (const SessionScript& session : script.sessions)
            sessions.push_back(std::make_unique<FakeSession>(session));
    }
    ULONG references = 0;
    // Read by the mix-format test to check how many times an IAudioClient was handed out.
    int clientActivations = 0;
    std::vector<std::unique_ptr<FakeSession>> sessions;
    FakeMixClient client;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // The session manager is this object and the IAudioClient is the embedded client, each with
    // one reference added; any other interface fails without touching a count.
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
        *object = nullptr;
        if (iid == __uuidof(IAudioSessionManager2)) {
            AddRef();
            *object = static_cast<IAudioSessionManager2*>(this);
        } else if (iid == __uuidof(IAudioClient)) {
            ++clientActivations;
            client.AddRef();
            *object = static_cast<IAudioClient*>(&client);
        } else {
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** list) override {
        *list = nullptr;
        // Fails before any reference is taken, so a skipped endpoint still leaves every count at
        // zero.
        if (!listsSessions_) return E_NOTIMPL;
        AddRef();
        *list = this;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCount(int* count) override {
        *count = static_cast<int>(sessions.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSession(int index, IAudioSessionControl** session) override {
        // at() throws on an index outside the list; the reference goes on the session, not on the
        // endpoint.
        sessions.at(static_cast<std::size_t>(index))->AddRef();
        *session = sessions[static_cast<std::size_t>(index)].get();
        return S_OK;
    }

  private:
    bool listsSessions_;
};

// The device enumerator with its one endpoint collection.
class FakeSystem final : public StubDeviceEnumerator, public IMMDeviceCollection {
  public:
    // The system is both enumerator and endpoint collection, so both share one reference count.
    explicit FakeSystem(const std::vector<EndpointScript>& endpoints) {
        for (const EndpointScript& endpoint : endpoints)
            this->endpoints.push_back(std::make_unique<FakeEndpoint>(endpoint));
    }
    ULONG references = 0;
    HRESULT enumerationResult = S_OK;
    EDataFlow askedFlow = eAll;
    DWORD askedStates = 0;
    std::vector<std::unique_ptr<FakeEndpoint>> endpoints;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD states,
                                                 IMMDeviceCollection** collection) override {
        // Recorded before any failure, so the suite can check what was asked even when enumeration
        // is scripted to fail.
        askedFlow = flow;
        askedStates = states;
        *collection = nullptr;
        if (FAILED(enumerationResult)) return enumerationResult;
        AddRef();
        *collection = this;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        *count = static_cast<UINT>(endpoints.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
        endpoints.at(index)->AddRef();
        *device = endpoints[index].get();
        return S_OK;
    }

    // Whether the query gave back every reference it took.
    bool allReleased() const {
        // Checks the system, then each endpoint, its mix client and every session, answering false
        // at the first count left above zero.
        if (references != 0) return false;
        for (const auto& endpoint : endpoints) {
            if (endpoint->references != 0 || endpoint->client.references != 0) return false;
            for (const auto& session : endpoint->sessions)
                if (session->references != 0) return false;
        }
        return true;
    }
};

// `name` becomes the generated test name through the suite's name generator, and `expected` is the
// channel count the query must return.
struct QueryCase {
    const char* name;
    std::vector<EndpointScript> endpoints;
    std::uint32_t expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const QueryCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputChannelQueryScripts : public ::testing::TestWithParam<QueryCase> {};

// Besides the count, every case checks that only active render endpoints were asked for and that
// no reference was left behind.
TEST_P(OutputChannelQueryScripts, CountsActiveSessionsOfTheGameAlone) {
    FakeSystem system(GetParam().endpoints);
    EXPECT_EQ(queryGameOutputChannels(&system, kGame), GetParam().expected);
    EXPECT_EQ(system.askedFlow, eRender);
    EXPECT_EQ(system.askedStates, static_cast<DWORD>(DEVICE_STATE_ACTIVE));
    EXPECT_TRUE(system.allReleased());
}

const SessionScript kGameActive{};

// Worked case LargestOverEndpointsWithTheGame: the 2- and 8-channel endpoints carry game sessions
// and the 12-channel one only another process's, so the result is max(2, 8) = 8. In the two skip
// cases the 8- or 12-channel endpoint drops out, leaving 2.
INSTANTIATE_TEST_SUITE_P(
    Sessions, OutputChannelQueryScripts,
    ::testing::Values(
        QueryCase{"NoEndpoints", {}, 0},
        QueryCase{"ActiveSessionOfTheGame", {{8, {kGameActive}}}, 8},
        QueryCase{"LargestOverEndpointsWithTheGame",
                  {{2, {kGameActive}}, {8, {kGameActive}}, {12, {{.process = kOther}}}},
                  8},
        QueryCase{
            "InactiveAndExpiredSessionsDoNotCount",
            {{8, {{.state = AudioSessionStateInactive}, {.state = AudioSessionStateExpired}}}},
            0},
        QueryCase{"SessionSharedByProcessesDoesNotCount",
                  {{8, {{.processResult = kNoSingleProcess}}}},
                  0},
        QueryCase{"FailedProcessIdDoesNotCount", {{8, {{.processResult = E_FAIL}}}}, 0},
        QueryCase{"SessionWithoutControl2IsSkipped",
                  {{8, {{.answersControl2 = false}, {.process = kOther}}}, {2, {kGameActive}}},
                  2},
        QueryCase{"EndpointWithoutSessionListIsSkipped",
                  {{12, {kGameActive}, false}, {2, {kGameActive}}},
                  2}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

// The game's first session on endpoint 0 sits at index 1, so the session scan stops there and one
// activation reads 6; endpoint 1 has no game session and is never activated despite two game
// sessions on endpoint 0.
TEST(OutputChannelQuery, ReadsOneMixFormatPerEndpointAtTheFirstSessionOfTheGame) {
    FakeSystem system(
        {{6, {{.process = kOther}, kGameActive, kGameActive}}, {2, {{.process = kOther}}}});
    EXPECT_EQ(queryGameOutputChannels(&system, kGame), 6u);
    EXPECT_EQ(system.endpoints[0]->clientActivations, 1);
    EXPECT_EQ(system.endpoints[1]->clientActivations, 0);
    EXPECT_TRUE(system.allReleased());
}

TEST(OutputChannelQuery, AnswersNoneWhenTheEndpointsCannotBeListed) {
    FakeSystem system({{8, {kGameActive}}});
    // With the endpoint list refused, the query answers 0 and no endpoint or session is touched.
    system.enumerationResult = E_OUTOFMEMORY;
    EXPECT_EQ(queryGameOutputChannels(&system, kGame), 0u);
    EXPECT_TRUE(system.allReleased());
}

}  // namespace
}  // namespace sound::platform::windows
