/*
 * Tests the device catalogue against a scripted fake audio system. Every test starts from
 * machine(), five endpoints with per-role defaults, and then edits endpoint scripts, defaults or
 * injected result codes before calling the catalogue. Checks cover the listed entries, the exact
 * SoundError text (the message followed by the code in parentheses) and, for setWindowsDefault,
 * the ordered policy calls the fake records, which pin down both which roles are switched and how
 * the roll-back restores them.
 */
#include "host/audio/device_catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/errors.h"
#include "host/base/text.h"
#include "host/platform/fake/fake_audio_system.h"

namespace sound {
namespace {

using platform::DataFlow;
using platform::DeviceRole;
using platform::FakeAudioSystem;
using platform::FakeEndpointScript;
using platform::FakePolicyCall;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Leaves the state at the script's default, which the listing reports as 1 (active).
FakeEndpointScript endpoint(std::u16string id, DataFlow flow, std::u16string name,
                            std::uint32_t form) {
    FakeEndpointScript script;
    script.id = std::move(id);
    script.flow = flow;
    script.name = std::move(name);
    script.formFactor = form;
    return script;
}

// Arguments follow DeviceEntry's field order: id, name, capture, state, form, isDefault.
DeviceEntry device(std::string id, std::string name, bool capture, std::int32_t state,
                   std::int32_t form, bool isDefault) {
    return DeviceEntry{std::move(id), std::move(name), capture, state, form, isDefault};
}

// A machine with speakers (the default output), a virtual cable, a disabled HDMI output, a
// microphone (the default input) and an unplugged headset whose property store cannot be opened.
FakeAudioSystem machine() {
    FakeAudioSystem audio;
    audio.addEndpoint(endpoint(u"{0.0.0}.speakers", DataFlow::Render, u"Speakers", 1));
    audio.addEndpoint(endpoint(u"{0.0.0}.cable", DataFlow::Render, u"Virtual Cable", 1));
    FakeEndpointScript hdmi = endpoint(u"{0.0.0}.hdmi", DataFlow::Render, u"Monitor", 9);
    hdmi.state = platform::kDeviceStateDisabled;
    audio.addEndpoint(hdmi);
    audio.addEndpoint(endpoint(u"{0.0.1}.mic", DataFlow::Capture, u"Microphone \u00e9", 4));
    FakeEndpointScript headset = endpoint(u"{0.0.1}.headset", DataFlow::Capture, u"Headset", 5);
    headset.state = platform::kDeviceStateUnplugged;
    // Makes readProperties fall back for both values, so the headset lists as "Windows audio
    // device" with form -1.
    headset.propertyStoreResult = kFail;
    audio.addEndpoint(headset);
    // Both calls set every role; tests then change single roles with setDefault.
    audio.setDefaultForAllRoles(DataFlow::Render, u"{0.0.0}.speakers");
    audio.setDefaultForAllRoles(DataFlow::Capture, u"{0.0.1}.mic");
    return audio;
}

class DeviceCatalogueTest : public ::testing::Test {
  protected:
    std::unique_ptr<platform::DeviceEnumerator> enumerator() { return createEnumerator(audio); }

    // Each test gets its own fresh machine, so edits never leak between tests.
    FakeAudioSystem audio = machine();
};

TEST_F(DeviceCatalogueTest, ListsEveryEndpointInEveryStateInSystemOrder) {
    // Disabled and unplugged endpoints are listed too, with their raw states 2 and 8; only the
    // speakers and the mic are default, each for its own direction.
    EXPECT_THAT(listDevices(audio),
                ElementsAre(device("{0.0.0}.speakers", "Speakers", false, 1, 1, true),
                            device("{0.0.0}.cable", "Virtual Cable", false, 1, 1, false),
                            device("{0.0.0}.hdmi", "Monitor", false, 2, 9, false),
                            device("{0.0.1}.mic", "Microphone \u00e9", true, 1, 4, true),
                            device("{0.0.1}.headset", "Windows audio device", true, 8, -1, false)));
}

TEST_F(DeviceCatalogueTest, UnreadablePropertiesFallBackOneByOne) {
    // Not a wide string; not a 32-bit unsigned value; neither property readable.
    audio.editEndpoint(u"{0.0.0}.cable", [](FakeEndpointScript& s) { s.name.reset(); });
    audio.editEndpoint(u"{0.0.1}.mic", [](FakeEndpointScript& s) { s.formFactor.reset(); });
    // Fails every property read on the speakers, so both name and form fall back.
    audio.editEndpoint(u"{0.0.0}.speakers",
                       [](FakeEndpointScript& s) { s.propertyReadResult = kFail; });

    const std::vector<DeviceEntry> devices = listDevices(audio);
    ASSERT_EQ(devices.size(), 5u);
    // Each edit costs only the property it breaks: the cable keeps form 1 and the mic keeps its
    // name.
    EXPECT_EQ(devices[0], device("{0.0.0}.speakers", "Windows audio device", false, 1, -1, true));
    EXPECT_EQ(devices[1], device("{0.0.0}.cable", "Windows audio device", false, 1, 1, false));
    EXPECT_EQ(devices[3], device("{0.0.1}.mic", "Microphone \u00e9", true, 1, -1, true));
}

TEST_F(DeviceCatalogueTest, WithoutDefaultRecordingDeviceNoRecordingDeviceIsDefault) {
    // Clearing the capture defaults leaves the render default intact, and no capture entry may
    // match the empty id.
    audio.setDefaultForAllRoles(DataFlow::Capture, u"");
    const std::vector<DeviceEntry> devices = listDevices(audio);
    ASSERT_EQ(devices.size(), 5u);
    for (const DeviceEntry& device : devices)
        EXPECT_EQ(device.isDefault, !device.capture && device.id == "{0.0.0}.speakers");
}

TEST_F(DeviceCatalogueTest, EndpointsThatCannotBeFetchedOrStatedAreLeftOut) {
    // A failed item fetch and a failed state read both drop the endpoint quietly instead of
    // raising, unlike id and direction failures.
    audio.editEndpoint(u"{0.0.0}.cable", [](FakeEndpointScript& s) { s.itemResult = kFail; });
    audio.editEndpoint(u"{0.0.0}.hdmi",
                       [](FakeEndpointScript& s) { s.stateResult = kDeviceInvalidated; });

    std::vector<std::string> ids;
    for (const DeviceEntry& device : listDevices(audio))
        ids.push_back(device.id);
    EXPECT_THAT(ids, ElementsAre("{0.0.0}.speakers", "{0.0.1}.mic", "{0.0.1}.headset"));
}

TEST(DeviceCatalogue, ListingFailuresRaiseTheirMessageWithTheCode) {
    struct Case {
        const char* name;
        void (*fault)(FakeAudioSystem&);
        const char* message;
    };
    // Each case injects one failure into a fresh machine; the listing must raise with the
    // operation's text and the injected code.
    const std::vector<Case> cases = {
        {"enumerator", [](FakeAudioSystem& a) { a.failCreateEnumerator(kClassNotRegistered); },
         "Cannot list Windows audio devices (0x80040154)"},
        {"enumeration", [](FakeAudioSystem& a) { a.failEnumerate(kOutOfMemory); },
         "Cannot list Windows audio devices (0x8007000e)"},
        {"count", [](FakeAudioSystem& a) { a.failCount(kFail); },
         "Cannot count Windows audio devices (0x80004005)"},
        {"id of a listed endpoint",
         [](FakeAudioSystem& a) {
             // The cable is not a default, so its id is first read inside the listing loop.
             a.editEndpoint(u"{0.0.0}.cable",
                            [](FakeEndpointScript& s) { s.idResult = kOutOfMemory; });
         },
         "Cannot read the device ID (0x8007000e)"},
        {"id of the default endpoint",
         [](FakeAudioSystem& a) {
             // The mic is the capture default, so its id is first read by defaultDeviceId before
             // the loop; that failure raises as well.
             a.editEndpoint(u"{0.0.1}.mic", [](FakeEndpointScript& s) { s.idResult = kPointer; });
         },
         "Cannot read the device ID (0x80004003)"},
        {"direction",
         [](FakeAudioSystem& a) {
             // Direction is read even for the disabled HDMI endpoint, so its failure still ends
             // the listing.
             a.editEndpoint(u"{0.0.0}.hdmi",
                            [](FakeEndpointScript& s) { s.flowResult = kNoInterface; });
         },
         "Cannot read device direction (0x80004002)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudioSystem audio = machine();
        c.fault(audio);
        try {
            listDevices(audio);
            ADD_FAILURE() << "no error";
        } catch (const SoundError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(DeviceCatalogueTest, OpenDeviceChecksStateAndDirection) {
    struct Case {
        std::string id;
        bool capture;
        const char* message;  // nullptr: opens
    };
    // A device opens only when active and of the asked direction: the mic as render and the cable
    // as capture fail on direction, the disabled HDMI and the unplugged headset on state.
    const std::vector<Case> cases = {
        {"{0.0.0}.cable", false, nullptr},
        {"{0.0.1}.mic", true, nullptr},
        {"{0.0.1}.mic", false, "The selected audio device is not active for this direction"},
        {"{0.0.0}.cable", true, "The selected audio device is not active for this direction"},
        {"{0.0.0}.hdmi", false, "The selected audio device is not active for this direction"},
        {"{0.0.1}.headset", true, "The selected audio device is not active for this direction"},
        {"{0.0.9}.gone", false, "The selected device is unavailable (0x80070490)"},
        {"\xff", false, "The selected device is unavailable (0x80070490)"},  // not UTF-8
    };
    const auto devices = enumerator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + (c.capture ? " capture" : " render"));
        if (c.message == nullptr) {
            std::u16string id;
            // An opened endpoint must report the id it was asked for.
            ASSERT_EQ(openDevice(*devices, c.id, c.capture)->id(id), kOk);
            EXPECT_EQ(toUtf8(id), c.id);
            continue;
        }
        try {
            openDevice(*devices, c.id, c.capture);
            ADD_FAILURE() << "opened";
        } catch (const SoundError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(DeviceCatalogueTest, OpenDeviceWithEmptyIdTakesTheMultimediaDefault) {
    // Only the console role points at the cable, so an empty id must still resolve through the
    // multimedia role to the speakers.
    audio.setDefault(DataFlow::Render, DeviceRole::Console, u"{0.0.0}.cable");
    std::u16string id;
    ASSERT_EQ(openDevice(*enumerator(), "", false)->id(id), kOk);
    EXPECT_EQ(id, u"{0.0.0}.speakers");

    // With no capture default the lookup fails, and the message carries its code.
    audio.setDefaultForAllRoles(DataFlow::Capture, u"");
    try {
        openDevice(*enumerator(), "", true);
        ADD_FAILURE() << "opened";
    } catch (const SoundError& error) {
        EXPECT_STREQ(error.what(), "No default Windows audio device (0x80070490)");
    }

    // A default that exists but whose state cannot be read raises the status message rather than
    // opening.
    audio.editEndpoint(u"{0.0.0}.speakers",
                       [](FakeEndpointScript& s) { s.stateResult = kDeviceInvalidated; });
    try {
        openDevice(*enumerator(), "", false);
        ADD_FAILURE() << "opened";
    } catch (const SoundError& error) {
        EXPECT_STREQ(error.what(), "Cannot read device status (0x88890004)");
    }
}

TEST_F(DeviceCatalogueTest, DefaultDeviceIdIsEmptyWhenThereIsNone) {
    // Clearing one role leaves the other capture roles on the mic.
    audio.setDefault(DataFlow::Capture, DeviceRole::Communications, u"");
    const auto devices = enumerator();
    EXPECT_EQ(defaultDeviceId(*devices, true, DeviceRole::Console), u"{0.0.1}.mic");
    EXPECT_EQ(defaultDeviceId(*devices, true, DeviceRole::Communications), u"");
}

TEST_F(DeviceCatalogueTest, SetWindowsDefaultSwitchesEveryRole) {
    // Only the multimedia role names the cable before the call.
    audio.setDefault(DataFlow::Render, DeviceRole::Multimedia, u"{0.0.0}.cable");
    EXPECT_TRUE(setWindowsDefault(audio, "{0.0.0}.cable", false));
    // The role that already had it is left alone.
    EXPECT_THAT(audio.policyCalls(),
                ElementsAre(FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Console},
                            FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Communications}));
    for (const DeviceRole role :
         {DeviceRole::Console, DeviceRole::Multimedia, DeviceRole::Communications}) {
        EXPECT_EQ(audio.defaultId(DataFlow::Render, role), u"{0.0.0}.cable");
    }
    // Switching render defaults leaves the capture defaults untouched.
    EXPECT_EQ(audio.defaultId(DataFlow::Capture, DeviceRole::Console), u"{0.0.1}.mic");
}

TEST_F(DeviceCatalogueTest, SetWindowsDefaultOnTheDefaultChangesNothing) {
    // The mic already holds every capture role, so success comes with no policy call at all.
    EXPECT_TRUE(setWindowsDefault(audio, "{0.0.1}.mic", true));
    EXPECT_THAT(audio.policyCalls(), IsEmpty());
}

TEST_F(DeviceCatalogueTest, FailingCommunicationsRoleRollsBackTheEarlierRoles) {
    // Worked case: console and multimedia start on the speakers, communications on HDMI. Setting
    // the cable switches console and multimedia, communications refuses, and the roll-back puts
    // console and multimedia back on the speakers in role order; communications, never changed,
    // stays on HDMI.
    audio.setDefault(DataFlow::Render, DeviceRole::Communications, u"{0.0.0}.hdmi");
    audio.failSetDefault(DeviceRole::Communications, kFail);
    EXPECT_FALSE(setWindowsDefault(audio, "{0.0.0}.cable", false));
    EXPECT_THAT(audio.policyCalls(),
                ElementsAre(FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Console},
                            FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Multimedia},
                            FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Communications},
                            FakePolicyCall{u"{0.0.0}.speakers", DeviceRole::Console},
                            FakePolicyCall{u"{0.0.0}.speakers", DeviceRole::Multimedia}));
    EXPECT_EQ(audio.defaultId(DataFlow::Render, DeviceRole::Console), u"{0.0.0}.speakers");
    EXPECT_EQ(audio.defaultId(DataFlow::Render, DeviceRole::Multimedia), u"{0.0.0}.speakers");
    EXPECT_EQ(audio.defaultId(DataFlow::Render, DeviceRole::Communications), u"{0.0.0}.hdmi");
}

TEST_F(DeviceCatalogueTest, RollBackSkipsRolesWithoutAnEarlierDefault) {
    // With no earlier console default the roll-back has nothing to restore there, so only
    // multimedia goes back to the speakers and console stays on the cable.
    audio.setDefault(DataFlow::Render, DeviceRole::Console, u"");
    audio.failSetDefault(DeviceRole::Communications, kFail);
    EXPECT_FALSE(setWindowsDefault(audio, "{0.0.0}.cable", false));
    EXPECT_THAT(audio.policyCalls(),
                ElementsAre(FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Console},
                            FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Multimedia},
                            FakePolicyCall{u"{0.0.0}.cable", DeviceRole::Communications},
                            FakePolicyCall{u"{0.0.0}.speakers", DeviceRole::Multimedia}));
}

TEST_F(DeviceCatalogueTest, SetWindowsDefaultRefusals) {
    // An empty id is refused with false and no call.
    EXPECT_FALSE(setWindowsDefault(audio, "", false));
    audio.failCreatePolicy(kClassNotRegistered);
    // A policy object that cannot be created also means false, before any role changes.
    EXPECT_FALSE(setWindowsDefault(audio, "{0.0.0}.cable", false));
    EXPECT_THAT(audio.policyCalls(), IsEmpty());
    try {
        // The policy failure is still set, yet the disabled HDMI raises: openDevice runs before
        // the policy object is requested, and its error is not turned into false.
        setWindowsDefault(audio, "{0.0.0}.hdmi", false);
        ADD_FAILURE() << "no error";
    } catch (const SoundError& error) {
        EXPECT_STREQ(error.what(), "The selected audio device is not active for this direction");
    }
}

}  // namespace
}  // namespace sound
