// The capture client of a process-loopback capture against a scripted IAudioClient: what reaches
// Initialize for each capture format, the stream event, and the packet calls.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "host/platform/testing/loopback_formats.h"
#include "host/platform/testing/stub_com_objects.h"
#include "host/platform/windows/win32_process_loopback.h"

namespace sound::platform::windows {
namespace {

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT.
constexpr GUID kIeeeFloat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// IAudioCaptureClient with one scripted packet.
class FakeCaptureService final : public IAudioCaptureClient {
  public:
    // Starts at zero. The tests expect it back at zero, which shows every AddRef was matched by a
    // Release. The fake lives on the stack, so Release never deletes it.
    ULONG references = 0;
    UINT32 packetFrames = 0;
    DWORD packetFlags = 0;
    // GetBuffer hands out this array itself, so a test can compare the returned pointer with it.
    BYTE packet[16] = {};
    // Frame count last passed to ReleaseBuffer.
    UINT32 released = 0;

    // No interface is offered here; GetService on the stream client is the only way to reach this
    // object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64*,
                                        UINT64*) override {
        *data = packet;
        *frames = packetFrames;
        *flags = packetFlags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override {
        released = frames;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        *frames = packetFrames;
        return S_OK;
    }
};

// IAudioClient that records what it is given.
class FakeStreamClient final : public StubAudioClient {
  public:
    ULONG references = 0;
    // Results that Initialize and SetEventHandle return, set by a test to script a refusal.
    HRESULT initialiseResult = S_OK;
    HRESULT eventResult = S_OK;
    // The start values (exclusive mode, -1 durations, session given) differ from what the client
    // should pass, so each expectation proves its field was written.
    AUDCLNT_SHAREMODE shareMode = AUDCLNT_SHAREMODE_EXCLUSIVE;
    DWORD flags = 0;
    REFERENCE_TIME duration = -1;
    REFERENCE_TIME periodicity = -1;
    bool sessionGiven = true;
    std::vector<BYTE> format;  // the 18 + cbSize bytes Windows would read
    HANDLE event = nullptr;
    IID serviceAsked{};
    FakeCaptureService service;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD streamFlags,
                                         REFERENCE_TIME bufferDuration,
                                         REFERENCE_TIME streamPeriodicity,
                                         const WAVEFORMATEX* header, LPCGUID session) override {
        shareMode = mode;
        flags = streamFlags;
        duration = bufferDuration;
        periodicity = streamPeriodicity;
        sessionGiven = session != nullptr;
        const auto* bytes = reinterpret_cast<const BYTE*>(header);
        // Copies the 18-byte WAVEFORMATEX plus cbSize extra bytes, exactly what Windows would
        // read, so a cbSize that overstates the header shows in the size check.
        format.assign(bytes, bytes + sizeof(WAVEFORMATEX) + header->cbSize);
        return initialiseResult;
    }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE handle) override {
        event = handle;
        return eventResult;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** object) override {
        serviceAsked = iid;
        // Hands out a counted reference. The client must release it for the service's count to
        // return to zero.
        service.AddRef();
        *object = static_cast<IAudioCaptureClient*>(&service);
        return S_OK;
    }
};

// The AddRef here gives the client its own reference, placed through put(). The end-of-test checks
// expect the count back at 0 once the client has released it.
ComPtr<IAudioClient> lend(FakeStreamClient& client) {
    ComPtr<IAudioClient> lent;
    client.AddRef();
    *lent.put() = &client;
    return lent;
}

// One expected header per channel count. extraSize is cbSize: 22 for the extensible header, 0 for
// plain PCM.
struct FormatCase {
    std::uint32_t channels;
    WORD tag;
    DWORD bytesPerSecond;
    WORD blockAlign;
    WORD bits;
    WORD extraSize;
    DWORD mask;  // 0: none (plain WAVEFORMATEX)
};

// Names each case in test output by its channel count.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.channels << " channels";
}

class LoopbackClientFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LoopbackClientFormats, InitialisesSharedEventDrivenLoopbackWithConversion) {
    const FormatCase& c = GetParam();
    FakeStreamClient fake;
    {
        // The client is destroyed at the end of this block, so its references are given back
        // before the count check at the end of the test.
        std::unique_ptr<LoopbackClient> client = makeLoopbackClient(lend(fake));
        ASSERT_EQ(client->initialise(fixtures::loopbackFormat(c.channels)), S_OK);
    }
    EXPECT_EQ(fake.shareMode, AUDCLNT_SHAREMODE_SHARED);
    // Shared-mode loopback, woken by the stream event, with PCM conversion by Windows to the
    // requested format.
    EXPECT_EQ(fake.flags,
              static_cast<DWORD>(AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                 AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM));
    EXPECT_EQ(fake.duration, 0);
    EXPECT_EQ(fake.periodicity, 0);
    EXPECT_FALSE(fake.sessionGiven);

    // 18 bytes of WAVEFORMATEX plus cbSize: 40 for the extensible cases, 18 for stereo PCM.
    ASSERT_EQ(fake.format.size(), 18u + c.extraSize);
    WAVEFORMATEXTENSIBLE header{};
    // Copying into a zeroed WAVEFORMATEXTENSIBLE lets the 18-byte PCM case be read through the
    // same struct.
    std::memcpy(&header, fake.format.data(), fake.format.size());
    EXPECT_EQ(header.Format.wFormatTag, c.tag);
    EXPECT_EQ(header.Format.nChannels, c.channels);
    EXPECT_EQ(header.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(header.Format.nAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(header.Format.nBlockAlign, c.blockAlign);
    EXPECT_EQ(header.Format.wBitsPerSample, c.bits);
    // Only the extensible cases carry valid bits, a channel mask and a float subformat.
    if (c.mask != 0) {
        EXPECT_EQ(header.Samples.wValidBitsPerSample, 32);
        EXPECT_EQ(header.dwChannelMask, c.mask);
        EXPECT_TRUE(IsEqualGUID(header.SubFormat, kIeeeFloat));
    }
    EXPECT_EQ(fake.references, 0u);
}

// Bytes per second are channels times 4 bytes of 32-bit float times 44100: 12 channels give
// 2,116,800 with block align 48. Stereo PCM is 2 channels times 2 bytes times 44100, which is
// 176400, with block align 4.
INSTANTIATE_TEST_SUITE_P(
    CaptureFormats, LoopbackClientFormats,
    ::testing::Values(FormatCase{12, WAVE_FORMAT_EXTENSIBLE, 12 * 4 * 44100, 48, 32, 22, 0x2D63F},
                      FormatCase{8, WAVE_FORMAT_EXTENSIBLE, 8 * 4 * 44100, 32, 32, 22, 0x63F},
                      FormatCase{2, WAVE_FORMAT_PCM, 176400, 4, 16, 0, 0}));

// The client returns Initialize's refusal as it came, not a code of its own.
TEST(LoopbackClient, PassesARefusalOnUnchanged) {
    FakeStreamClient fake;
    fake.initialiseResult = kUnsupportedFormat;
    std::unique_ptr<LoopbackClient> client = makeLoopbackClient(lend(fake));
    EXPECT_EQ(client->initialise(fixtures::loopbackFormat(12)), kUnsupportedFormat);
}

// The stream event is auto-reset, so one wait consumes it. When it and the stop event are both
// set, the wait reports Stop.
TEST(LoopbackClient, StreamEventIsAutoResetAndLosesToTheStopEvent) {
    FakeStreamClient fake;
    std::unique_ptr<LoopbackClient> client = makeLoopbackClient(lend(fake));
    ASSERT_EQ(client->setStreamEvent(), S_OK);
    ASSERT_NE(fake.event, nullptr);
    Win32StopEvent stop;

    SetEvent(fake.event);
    // The event was set before the wait, so the wait returns at once.
    EXPECT_EQ(client->waitForStream(stop), WaitOutcome::Signalled);
    // The wake-up consumed the event.
    EXPECT_EQ(WaitForSingleObject(fake.event, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    SetEvent(fake.event);
    stop.set();
    EXPECT_EQ(client->waitForStream(stop), WaitOutcome::Stop);
    // A stop event of another platform cannot be waited on here.
    PortableStopEvent foreign;
    EXPECT_EQ(client->waitForStream(foreign), WaitOutcome::Failed);
}

TEST(LoopbackClient, ReportsARefusedStreamEvent) {
    FakeStreamClient fake;
    fake.eventResult = E_INVALIDARG;
    std::unique_ptr<LoopbackClient> client = makeLoopbackClient(lend(fake));
    // SetEventHandle's failure comes back as the client's own result.
    EXPECT_EQ(client->setStreamEvent(), E_INVALIDARG);
}

TEST(LoopbackClient, ReadsPacketsThroughTheCaptureService) {
    FakeStreamClient fake;
    fake.service.packetFrames = 2;
    {
        std::unique_ptr<LoopbackClient> client = makeLoopbackClient(lend(fake));
        std::uint32_t frames = 0;
        // Before openCaptureService there is no capture client, so packet calls answer
        // kNotInitialised.
        EXPECT_EQ(client->nextPacketSize(frames), kNotInitialised);

        ASSERT_EQ(client->openCaptureService(), S_OK);
        // The capture service must be requested by the IAudioCaptureClient interface id.
        EXPECT_TRUE(IsEqualIID(fake.serviceAsked, __uuidof(IAudioCaptureClient)));
        ASSERT_EQ(client->nextPacketSize(frames), S_OK);
        EXPECT_EQ(frames, 2u);

        // Only the silent flag marks a packet silent (0x1 is a discontinuity).
        for (const DWORD flags : {DWORD{0}, DWORD{AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY},
                                  DWORD{AUDCLNT_BUFFERFLAGS_SILENT}}) {
            fake.service.packetFlags = flags;
            const std::uint8_t* data = nullptr;
            bool silent = true;
            // `silent` starts true, so the cases expecting false prove the client wrote it.
            ASSERT_EQ(client->getBuffer(data, frames, silent), S_OK);
            EXPECT_EQ(data, fake.service.packet);
            EXPECT_EQ(frames, 2u);
            EXPECT_EQ(silent, flags == AUDCLNT_BUFFERFLAGS_SILENT) << flags;
            ASSERT_EQ(client->releaseBuffer(frames), S_OK);
            // The client releases the full packet it was given: both frames.
            EXPECT_EQ(fake.service.released, 2u);
        }
    }
    // Both counts back at zero show the client released the stream client and the capture service
    // it was handed.
    EXPECT_EQ(fake.references, 0u);
    EXPECT_EQ(fake.service.references, 0u);
}

}  // namespace
}  // namespace sound::platform::windows
