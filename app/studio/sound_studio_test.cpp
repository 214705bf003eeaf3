/*
 * Drives SoundStudio end to end against a ScriptedHost that records every method call, on a
 * ManualTimerSource whose clock moves only when a test advances it, so the 20 ms push, the 400 ms
 * save and the 105 ms, 3 s, 115 ms and 520 ms polls are checked to the millisecond. Each test
 * builds a fresh Rig, which scripts default replies before start() constructs the studio and waits
 * for init(). Tests then override single replies, read the recorded calls, the settings file and
 * the studio's observable values and signals. Held delivery keeps a reply back until
 * releaseHeld(), which lets a test stage races.
 */
#include "app/studio/sound_studio.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/core/channel_values.h"
#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/scripted_host.h"
#include "app/core/text.h"
#include "app/studio/game_catalogue.h"
#include "app/studio/studio_texts.h"
#include "app/studio/testing/host_replies.h"
#include "channel/json.h"

using quorvane::Profile;
using quorvane::SoundStudio;
using quorvane::testing::deviceEntry;
using quorvane::testing::ManualTimerSource;
using quorvane::testing::ScriptedHost;
using namespace std::chrono_literals;
using PlayMode = SoundStudio::PlayMode;
using Delivery = ScriptedHost::Delivery;

// Registers PlayMode with Qt's meta-type system, which QTest::addColumn and QFETCH need for the
// data-driven playback rows.
Q_DECLARE_METATYPE(PlayMode)

namespace {

// An argument or reply map.
sound::Value map(std::initializer_list<std::pair<const char*, sound::Value>> entries) {
    // QCOMPARE against a recorded call compares the whole map, so an extra or missing key fails
    // the comparison.
    return quorvane::values::arguments(entries);
}

// Speakers (the default output), a virtual cable, headphones, a disabled display and a microphone
// (the default input).
sound::ValueList standardDevices() {
    // Tests rely on this order: entry 0 is the default output, entry 2 the headphones, and
    // pop_back drops the microphone.
    return {deviceEntry("sink:speakers", "Speakers", false, true, 1, 1),
            deviceEntry("sink:cable", "Virtual Cable", false, false, 1, -1),
            deviceEntry("sink:hp", "Headphones", false, false, 1, 3),
            deviceEntry("sink:hdmi", "LG TV", false, false, 2, 9),
            deviceEntry("source:mic", "Microphone", true, true, 1, 4)};
}

// The meter test reads peak 0.5 and reduction 1.5 back from this reply; an empty error stands for
// no failure reported.
sound::Value statusReply(bool active, double peak = 0.5, const char* error = "") {
    return map({{"active", active}, {"peak", peak}, {"reduction", 1.5}, {"error", error}});
}

// Yields nullptr when the key is absent; callers dereference the result without a check, so it is
// used only for keys the assertions expect to be there.
const sound::Value* field(const sound::Value& value, const char* key) {
    const auto& entries = value.as<sound::ValueMap>();
    const auto found = entries.find(sound::Value(key));
    return found == entries.end() ? nullptr : &found->second;
}

using quorvane::text;

// The marker text lets a test assert that no file was written with a plain byte comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll();
}

// A studio against a scripted host whose replies arrive at once, on a hand-driven clock.
struct Rig {
    // Holds the studio's settings.json; it is removed with the rig, so no test sees another's
    // settings.
    QTemporaryDir folder;
    // Single methods can be switched to held delivery with setDelivery and released later with
    // releaseHeld.
    ScriptedHost host{Delivery::kAtOnce};
    // Timers fire only inside advance(); pending() counts those still armed, which the disposal
    // tests expect to be zero.
    ManualTimerSource timers;
    // Set by start(), or directly by a test that must not wait for init().
    std::unique_ptr<SoundStudio> studio;

    // Every method the studio calls in common flows gets a default reply; tests replace single
    // answers before the call they affect. The empty gameRadar map has no "game" field, so a poll
    // sees no game and the loop backs off to the 520 ms delay.
    Rig() {
        host.answer("devices", standardDevices());
        for (const char* method : {"settings", "start", "stop", "analysis"})
            host.answer(method, sound::Value());
        host.answer("status", statusReply(true));
        host.answer("gameRadar", sound::ValueMap());
        host.answer("windowsDefault", true);
        host.answer("windowsSoundSettings", true);
        host.answer("pickFile", "C:\\Music\\take one.wav");
    }

    // Waiting for init() means the settings load, the first device scan and the first settings
    // push are all recorded before a test asserts.
    SoundStudio& start() {
        studio = std::make_unique<SoundStudio>(host, folder.path(), timers);
        QCoro::waitFor(studio->init());
        return *studio;
    }

    QString settingsPath() const { return folder.filePath("settings.json"); }

    // Filters the host's recorded calls by method name, keeping the order they were made in.
    std::vector<const sound::MethodCall*> calls(const char* method) const {
        std::vector<const sound::MethodCall*> found;
        for (const sound::MethodCall& call : host.calls())
            if (call.method == method) found.push_back(&call);
        return found;
    }
    // Requires at least one call to the method, since it reads back() of the filtered list.
    const sound::Value& last(const char* method) const { return calls(method).back()->arguments; }
    int count(const char* method) const { return host.callCount(method); }

    // The settings file after every save asked for so far.
    QByteArray savedFile() {
        // waitForSaves lets every save asked for so far finish first, so the bytes compared are
        // final rather than a write still under way.
        studio->waitForSaves();
        return readFile(settingsPath());
    }
};

}  // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows its namesake
// reads with QFETCH.
class SoundStudioTest : public QObject {
    Q_OBJECT

  private slots:
    // --- Start-up and the change funnel ---------------------------------------------------------

    void startUpScansAndPushesTheTunedProfileAsDoubles() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // All five entries of standardDevices are kept.
        QCOMPARE(studio.devices().size(), 5u);
        QCOMPARE(studio.live().name(), QString("Game Focus"));
        QVERIFY(studio.deviceTuning());
        QVERIFY(!QFileInfo::exists(rig.settingsPath()));  // nothing edited, nothing written
        // The device scan is the first host call, before any settings push.
        QCOMPARE(rig.host.calls().front().method, std::string("devices"));
        // No overlay is stored and no view asked for radar detail, so scheduleGameRadar never
        // switches the radar loop on.
        QCOMPARE(rig.count("gameRadar"), 0);

        // Game Focus tuned for the default output (speakers: bass -1.5, presence +1).
        const sound::Value& pushed = rig.last("settings");
        const auto& gains = field(pushed, "gains")->as<sound::ValueList>();
        // Game Focus stores [0,-2,-3,-2,0,2,4,4,1,0]; with the speaker offsets band 0 becomes
        // 0-1.5=-1.5, band 1 -3.5, band 2 -4.5, band 5 2+1=3 and band 6 4+1=5.
        const std::vector<double> expected{-1.5, -3.5, -4.5, -2, 0, 3, 5, 4, 1, 0};
        QCOMPARE(gains.size(), expected.size());
        for (std::size_t band = 0; band < gains.size(); ++band) {
            QVERIFY2(gains[band].is<double>(), "a whole-number gain still travels as a double");
            QCOMPARE(gains[band].as<double>(), expected[band]);
        }
        QVERIFY(field(pushed, "preamp")->is<double>());
        // The stored preamp is -3 (see the rewritten file below); tuned for the speakers it goes
        // out as -4.
        QCOMPARE(field(pushed, "preamp")->as<double>(), -4.0);
        QCOMPARE(field(pushed, "width")->as<double>(), 1.12);
        QCOMPARE(*field(pushed, "limiter"), sound::Value(true));
        QCOMPARE(*field(pushed, "bypass"), sound::Value(false));
    }

    void editsArePushedWithin20MsAndSaved400MsAfterTheLast() {
        Rig rig;
        SoundStudio& studio = rig.start();
        const int pushes = rig.count("settings");
        QSignalSpy redraws(&studio, &SoundStudio::stateChanged);

        // Edit number n happens at n ms, so the last one lands at 19 ms and the clock ends at 20
        // ms.
        for (int event = 0; event < 20; ++event) {
            studio.band(3, event * 0.5);
            rig.timers.advance(1ms);
        }
        // Each edit redraws at once even though pushes are batched.
        QCOMPARE(redraws.count(), 20);
        QCOMPARE(rig.count("settings"), pushes + 1);  // the push at 20 ms carries them all
        QCOMPARE(field(rig.last("settings"), "gains")->as<sound::ValueList>()[3],
                 sound::Value(9.5));  // the last edit; band 3 has no device offset

        rig.timers.advance(398ms);  // the last edit came at 19 ms: now 399 ms after it
        QCOMPARE(rig.savedFile(), QByteArray("(missing)"));
        rig.timers.advance(1ms);
        const QByteArray saved = rig.savedFile();
        // The file keeps the slot's own gains, not the speaker-tuned ones that were pushed: band 3
        // holds the last edit, 19*0.5=9.5.
        QVERIFY(saved.contains(R"("gains":[0,-2,-3,9.5,0,2,4,4,1,0])"));
        // The save leaves no temporary file behind.
        QVERIFY(!QFileInfo::exists(rig.settingsPath() + ".tmp"));
    }

    void switchesTravelWithTheNextPush() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // All three switches change before the 20 ms push fires, so one push carries them
        // together.
        studio.setUseB(true);
        studio.setBypass(true);
        studio.setDeviceTuning(false);
        rig.timers.advance(20ms);
        const sound::Value& pushed = rig.last("settings");
        QCOMPARE(*field(pushed, "name"), sound::Value("Flat"));  // slot B, untuned
        // Flat untuned goes out with preamp -3.
        QCOMPARE(field(pushed, "preamp")->as<double>(), -3.0);
        QCOMPARE(*field(pushed, "bypass"), sound::Value(true));
    }

    void closingSoonAfterAnEditStillSavesIt() {
        Rig rig;
        SoundStudio& studio = rig.start();
        studio.band(0, 4.0);
        // Only 100 ms have passed, well short of the 400 ms save delay; disposal must flush the
        // pending save itself.
        rig.timers.advance(100ms);
        studio.dispose();
        QVERIFY(rig.savedFile().contains(R"("gains":[4,-2,)"));
        QCOMPARE(rig.count("stop"), 1);
        // Disposal stops playback once and leaves no timer armed.
        QCOMPARE(rig.timers.pending(), 0);

        QSignalSpy redraws(&studio, &SoundStudio::stateChanged);
        const int sent = static_cast<int>(rig.host.calls().size());
        // After disposal an edit neither redraws nor reaches the host, even after a full second.
        studio.band(1, 3.0);
        rig.timers.advance(1s);
        QCOMPARE(redraws.count(), 0);
        QCOMPARE(static_cast<int>(rig.host.calls().size()), sent);
    }

    void storedSettingsAreLoadedAndTheFileIsRewrittenWhole() {
        Rig rig;
        QFile file(rig.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The stored file lacks slot a and most keys; loading fills the rest with defaults.
        file.write(R"({"b":{"name":"Mine","gains":[1,1,1,1,1,1,1,1,1,1],"gameId":"cs2"},)"
                   R"("output":"sink:hp","input":"","gameCorner":2,"autoUpdate":false})");
        file.close();
        SoundStudio& studio = rig.start();
        QCOMPARE(studio.b().name(), QString("Mine"));
        QCOMPARE(studio.output(), std::optional<QString>("sink:hp"));
        // An empty stored input loads as no choice, meaning the Windows default.
        QCOMPARE(studio.input(), std::optional<QString>());
        // The file has no deviceTuning key, yet tuning is off after this load.
        QVERIFY(!studio.deviceTuning());
        QVERIFY(!studio.autoUpdate());
        QCOMPARE(studio.gameCorner(), 2);

        // Any change schedules a save; 400 ms later it writes.
        studio.setShareUsage(true);
        rig.timers.advance(400ms);
        // The file is rewritten in a fixed key order with every field: slot b's missing preamp,
        // width and limiter come back as -3, 1 and true, and the empty input is written as null.
        QCOMPARE(rig.savedFile(),
                 QByteArray(R"({"a":{"name":"Game Focus","gains":[0,-2,-3,-2,0,2,4,4,1,0],)"
                            R"("preamp":-3,"width":1.12,"limiter":true},"b":{"name":"Mine",)"
                            R"("gains":[1,1,1,1,1,1,1,1,1,1],"preamp":-3,"width":1,)"
                            R"("limiter":true,"gameId":"cs2"},"input":null,"output":"sink:hp",)"
                            R"("microphone":null,"deviceTuning":false,"autoUpdate":false,)"
                            R"("gameOverlay":false,"gameCorner":2,"gameOpacity":0.82,)"
                            R"("shareUsage":true,"profiles":[]})"));
    }

    void disposalBeforeTheLoadFinishedWritesNothing() {
        Rig rig;
        // The load's outcome reaches the controller on a later turn of the event loop at the
        // earliest (a settings file of almost 1 MiB takes its time to read besides), so the
        // disposal surely comes first.
        const QByteArray stored = R"({"gameCorner":1})" + QByteArray(1024 * 1024 - 20, ' ');
        {
            QFile file(rig.settingsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        rig.studio = std::make_unique<SoundStudio>(rig.host, rig.folder.path(), rig.timers);
        // init() is started but not awaited, so the edit and the disposal both happen while the
        // load is still out.
        auto init = rig.studio->init();
        rig.studio->band(0, 3.0);
        rig.studio->dispose();
        QCoro::waitFor(init);
        rig.studio->waitForSaves();
        QFile file(rig.settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);  // never replaced by the edit made before the load
        // The unread file is not set aside as a .bad copy either.
        QVERIFY(!QFileInfo::exists(rig.settingsPath() + ".bad"));
        QVERIFY(!QFileInfo::exists(rig.settingsPath() + ".tmp"));
        // Disposed before the load finished, the studio never scans devices.
        QCOMPARE(rig.count("devices"), 0);
    }

    void editsStillReachTheSoundWhenTheFileCannotBeRead() {
        Rig rig;
        // The link points into a folder that does not exist, so the settings file cannot be opened
        // for reading.
        QVERIFY(QFile::link(rig.folder.filePath("away/settings.json"), rig.settingsPath()));
        SoundStudio& studio = rig.start();
        const int pushes = rig.count("settings");
        studio.band(2, 6.0);
        rig.timers.advance(400ms);
        studio.dispose();
        // The edit still reaches the sound even though the file could not be read.
        QCOMPARE(rig.count("settings"), pushes + 1);
        studio.waitForSaves();
        // The file is still a symbolic link afterwards.
        QVERIFY(QFileInfo(rig.settingsPath()).isSymLink());
    }

    // --- Presets ---------------------------------------------------------------------------------

    void savingPresetsTrimsReplacesAndKeepsTwenty() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // Surrounding spaces are trimmed, and the saved preset becomes the live profile.
        studio.saveProfile("  Night  ");
        QCOMPARE(studio.profiles().size(), 1u);
        QVERIFY(studio.live() == studio.profiles().back());
        QCOMPARE(studio.live().name(), QString("Night"));

        // A blank name and a 41-character name are both refused, leaving the count at one.
        studio.saveProfile("   ");
        studio.saveProfile(QString(41, 'x'));
        QCOMPARE(studio.profiles().size(), 1u);

        // Twenty more saves exceed the cap of twenty, so the oldest preset, Night, is dropped.
        for (int i = 0; i < 20; ++i)
            studio.saveProfile(QString("P%1").arg(i));
        QCOMPARE(studio.profiles().size(), 20u);
        QCOMPARE(studio.profiles().front().name(), QString("P0"));  // Night dropped

        studio.band(0, 5.0);
        // Saving under an existing name replaces that preset and moves it to the end, carrying the
        // new band 0 gain, while the count stays at twenty.
        studio.saveProfile("P3");
        QCOMPARE(studio.profiles().size(), 20u);
        QCOMPARE(studio.profiles().back().name(), QString("P3"));
        QCOMPARE(studio.profiles().back().gains()[0], 5.0);

        const Profile first = studio.profiles().front();
        // Removing a preset leaves slots a and b alone.
        studio.removeProfile(first);
        QCOMPARE(studio.profiles().size(), 19u);
        QVERIFY(studio.live() == studio.profiles().back());  // the slots are untouched
    }

    void aGameProfileStaysThatGamesWhileTuned() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // forId returns a pointer into the catalogue; the live profile's gameId must lead back to
        // this same entry.
        const auto& warzone = *quorvane::forId(QString("warzone"));
        studio.apply(warzone.profile);
        // An edit keeps the game's name and id on the live profile.
        studio.band(4, 2.0);
        QCOMPARE(studio.live().name(), QString("Warzone"));
        QCOMPARE(quorvane::forId(studio.live().gameId()), &warzone);
        // Saved under a name of its own, the profile no longer belongs to the game.
        studio.saveProfile("My Warzone");
        QVERIFY(!studio.live().gameId());
        QCOMPARE(studio.live().gains()[4], 2.0);
    }

    // --- Devices
    // -----------------------------------------------------------------------------------

    void quietScansNotifyOnlyOnAChange() {
        Rig rig;
        SoundStudio& studio = rig.start();
        QSignalSpy redraws(&studio, &SoundStudio::stateChanged);
        // A quiet scan that finds the same list notifies nobody.
        QCoro::waitFor(studio.scan(true));
        QCOMPARE(redraws.count(), 0);

        sound::ValueList devices = standardDevices();
        // Only the state changes, from 1 to 8; that alone counts as a change and redraws once.
        devices[2] = deviceEntry("sink:hp", "Headphones", false, false, 8, 3);  // unplugged
        rig.host.answer("devices", devices);
        QCoro::waitFor(studio.scan(true));
        QCOMPARE(redraws.count(), 1);
        QCOMPARE(studio.devices()[2].state, 8);
    }

    void failedScansKeepTheListAndSpeakOnlyWhenAsked_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("fails");
        // The first three rows are failed replies that must keep the old list; a null reply counts
        // as an empty list, which succeeds.
        QTest::newRow("error reply") << "error" << true;
        QTest::newRow("state as text") << "state as text" << true;
        QTest::newRow("not a list") << "map" << true;
        QTest::newRow("null is an empty list") << "null" << false;
    }

    void failedScansKeepTheListAndSpeakOnlyWhenAsked() {
        QFETCH(QString, reply);
        QFETCH(bool, fails);
        Rig rig;
        SoundStudio& studio = rig.start();
        if (reply == "error") {
            rig.host.answerError("devices", "sound", "Cannot list Windows audio devices");
        } else if (reply == "state as text") {
            rig.host.answer("devices",
                            sound::ValueList{map({{"id", "a"}, {"name", "A"}, {"state", "1"}})});
        } else {
            rig.host.answer("devices",
                            reply == "map" ? sound::Value(sound::ValueMap()) : sound::Value());
        }
        QSignalSpy redraws(&studio, &SoundStudio::stateChanged);
        // A quiet scan neither notifies nor shows an error on failure; in the null row the list
        // empties, which is a change, so it redraws once.
        QCoro::waitFor(studio.scan(true));
        QCOMPARE(redraws.count(), fails ? 0 : 1);
        QVERIFY(!studio.error());

        // A scan that is not quiet keeps the old five entries on failure and shows
        // kDevicesUnavailable.
        QCoro::waitFor(studio.scan());
        QCOMPARE(studio.devices().size(), fails ? 5u : 0u);
        QCOMPARE(studio.error(),
                 fails ? std::optional<QString>(text(quorvane::texts::kDevicesUnavailable))
                       : std::nullopt);
        QVERIFY(!studio.scanning());
    }

    void selectedOutputIsTheChoiceOrTheUsableDefault() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // With no choice made, the usable default output is selected.
        QCOMPARE(studio.selectedOutput()->id, QString("sink:speakers"));
        studio.selectDevice(QString("sink:hp"), false);
        QCOMPARE(studio.selectedOutput()->id, QString("sink:hp"));
        // Headphones add +0.5 presence: Game Focus band 5 goes from 2 to 2.5.
        QCOMPARE(studio.processingProfile().gains()[5], 2.5);  // headphones: presence +0.5
        studio.selectDevice(QString("sink:hdmi"), false);      // disabled
        QVERIFY(!studio.selectedOutput());
        // With no usable output the sound is processed with the untuned live profile.
        QVERIFY(studio.processingProfile() == studio.live());

        sound::ValueList devices = standardDevices();
        // State 4 leaves the default speakers unusable.
        devices[0] = deviceEntry("sink:speakers", "Speakers", false, true, 4, 1);
        rig.host.answer("devices", devices);
        QCoro::waitFor(studio.scan());
        // Choosing the empty id means the Windows default, stored as no choice; since that default
        // is unusable, nothing is selected.
        studio.selectDevice(QString(""), false);  // the Windows default, which is away
        QCOMPARE(studio.output(), std::optional<QString>());
        QVERIFY(!studio.selectedOutput());
    }

    // --- Playback
    // ----------------------------------------------------------------------------------

    void playRefusesUnusableChoices_data() {
        QTest::addColumn<PlayMode>("mode");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("noMicrophone");
        QTest::addColumn<QString>("error");
        const QString output = text(quorvane::texts::kOutputUnavailable);
        const QString separate = text(quorvane::texts::kSeparateDevices);
        QTest::newRow("disabled output") << PlayMode::kDemo << ""
                                         << "sink:hdmi" << false << output;
        QTest::newRow("vanished output") << PlayMode::kDemo << ""
                                         << "sink:gone" << false << output;
        QTest::newRow("no microphone") << PlayMode::kMonitor << ""
                                       << "" << true << text(quorvane::texts::kNoMicrophone);
        QTest::newRow("no input") << PlayMode::kRoute << ""
                                  << "" << false << separate;
        // Routing needs an input distinct from the output, and this row names the same device for
        // both.
        QTest::newRow("input is the output") << PlayMode::kRoute << "sink:hp"
                                             << "sink:hp" << false << separate;
        // An empty output means the default speakers, which are also the chosen input.
        QTest::newRow("input is the default output") << PlayMode::kRoute << "sink:speakers"
                                                     << "" << false << separate;
        QTest::newRow("disabled input") << PlayMode::kRoute << "sink:hdmi"
                                        << "" << false << separate;
    }

    void playRefusesUnusableChoices() {
        QFETCH(PlayMode, mode);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(bool, noMicrophone);
        QFETCH(QString, error);
        Rig rig;
        if (noMicrophone) {
            sound::ValueList devices = standardDevices();
            // Dropping the last entry removes the only microphone.
            devices.pop_back();
            rig.host.answer("devices", devices);
        }
        SoundStudio& studio = rig.start();
        studio.selectDevice(input, true);
        studio.selectDevice(output, false);
        // Each refusal happens before any start call, and leaves the studio neither active nor
        // starting.
        QCoro::waitFor(studio.play(mode));
        QCOMPARE(studio.error(), std::optional<QString>(error));
        QCOMPARE(rig.count("start"), 0);
        QVERIFY(!studio.active() && !studio.starting());
    }

    void playStartsEachModeWithItsArguments_data() {
        QTest::addColumn<PlayMode>("mode");
        QTest::addColumn<sound::Value>("input");
        QTest::addColumn<QString>("label");
        QTest::newRow("studio sample")
            << PlayMode::kDemo << sound::Value() << text(quorvane::texts::kStudioSampleLabel);
        QTest::newRow("microphone test") << PlayMode::kMonitor << sound::Value("source:mic")
                                         << text(quorvane::texts::kMicrophoneMonitorLabel);
        QTest::newRow("windows sound") << PlayMode::kRoute << sound::Value("sink:cable")
                                       << text(quorvane::texts::kWindowsSoundLabel);
        QTest::newRow("file") << PlayMode::kFile << sound::Value() << "take one.wav";
    }

    void playStartsEachModeWithItsArguments() {
        QFETCH(PlayMode, mode);
        QFETCH(sound::Value, input);
        QFETCH(QString, label);
        Rig rig;
        SoundStudio& studio = rig.start();
        // The cable is chosen as input, but only routing sends it; the microphone test sends the
        // default microphone and the other modes send null.
        studio.selectDevice(QString("sink:cable"), true);
        const int pushes = rig.count("settings");
        QSignalSpy meter(&studio.meter(), &quorvane::ObservableSignal::changed);

        QCoro::waitFor(studio.play(mode));
        QCOMPARE(rig.count("settings"), pushes + 1);  // the profile goes first
        QCOMPARE(rig.host.calls().back().method, std::string("start"));
        // A null output asks for the Windows default.
        QCOMPARE(rig.last("start"),
                 map({{"input", input},
                      {"output", sound::Value()},  // the Windows default
                      {"file", mode == PlayMode::kFile ? sound::Value("C:\\Music\\take one.wav")
                                                       : sound::Value()},
                      {"demo", mode == PlayMode::kDemo},
                      {"microphone", mode == PlayMode::kMonitor}}));
        QCOMPARE(studio.sourceLabel(), std::optional<QString>(label));
        QVERIFY(studio.active());
        // The meter notifies once when playback starts.
        QCOMPARE(meter.count(), 1);
        QVERIFY(!studio.error() && !studio.starting());

        // Choices are frozen while playing.
        studio.selectDevice(QString("sink:hp"), false);
        studio.selectMicrophone(QString("source:other"));
        QCOMPARE(studio.output(), std::optional<QString>());
        QCOMPARE(studio.microphone(), std::optional<QString>());
    }

    void aCancelledPickIsNoError() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // Both an empty path and a null reply mean the pick was cancelled: no error, no label, no
        // start.
        for (const sound::Value& cancelled : {sound::Value(""), sound::Value()}) {
            rig.host.answer("pickFile", cancelled);
            QCoro::waitFor(studio.play(PlayMode::kFile));
            QVERIFY(!studio.error() && !studio.sourceLabel() && !studio.starting());
            QCOMPARE(rig.count("start"), 0);
        }
        // The label is the last path component with every dot kept; the Rig's backslash path gives
        // "take one.wav" the same way.
        rig.host.answer("pickFile", "/home/me/sets/mix.final.wav");
        QCoro::waitFor(studio.play(PlayMode::kFile));
        QCOMPARE(studio.sourceLabel(), std::optional<QString>("mix.final.wav"));
    }

    void aFailedStartShowsWhy_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        // The host's message is shown as given, an error without a message shows nothing, and a
        // not-implemented reply shows kEngineStartFailed.
        QTest::newRow("host message") << "message"
                                      << "Choose a separate virtual input and physical output";
        QTest::newRow("error without message") << "bare"
                                               << "";
        QTest::newRow("not implemented") << "none" << text(quorvane::texts::kEngineStartFailed);
    }

    void aFailedStartShowsWhy() {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        Rig rig;
        SoundStudio& studio = rig.start();
        if (failure == "message") {
            rig.host.answerError("start", "sound", error.toStdString());
        } else if (failure == "bare") {
            rig.host.answerBytes("start", sound::encodeErrorEnvelope("sound", std::nullopt, {}));
        } else {
            rig.host.answerBytes("start", sound::encodeNotImplementedEnvelope());
        }
        QCoro::waitFor(studio.play(PlayMode::kDemo));
        QCOMPARE(studio.error(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        QVERIFY(!studio.active() && !studio.starting() && !studio.sourceLabel());
        // A failed start arms no status poll.
        rig.timers.advance(1s);
        QCOMPARE(rig.count("status"), 0);
    }

    void twoQuickClicksStartTheEngineOnce() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // Holding the start reply keeps the first play() starting while the second is called.
        rig.host.setDelivery("start", Delivery::kHeld);
        auto first = studio.play(PlayMode::kDemo);
        auto second = studio.play(PlayMode::kDemo);
        QVERIFY(studio.starting());
        rig.host.releaseHeld();
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        // The second click, made while starting, sends no start of its own.
        QCOMPARE(rig.count("start"), 1);
        QVERIFY(studio.active());
    }

    // --- The meter poll
    // ----------------------------------------------------------------------------

    void theMeterIsPolledEvery105MsAnd3SWhileHidden() {
        Rig rig;
        SoundStudio& studio = rig.start();
        QCoro::waitFor(studio.play(PlayMode::kDemo));
        // The first status poll comes 105 ms after playback starts, not before.
        rig.timers.advance(104ms);
        QCOMPARE(rig.count("status"), 0);
        rig.timers.advance(1ms);
        QCOMPARE(rig.count("status"), 1);
        // Detail is asked for while the window is visible.
        QCOMPARE(rig.last("status"), map({{"detail", true}}));
        QCOMPARE(studio.meter().value(), (quorvane::MeterReading{true, 0.5, 1.5}));
        // Nine more intervals give polls 2 through 10.
        rig.timers.advance(105ms * 9);
        QCOMPARE(rig.count("status"), 10);

        studio.windowVisible(false);
        // Hiding tells the host at once to drop the detail.
        QCOMPARE(rig.last("analysis"), map({{"detail", false}}));
        // The hidden interval counts from the hide: 3 s later comes poll 11, now without detail.
        rig.timers.advance(2999ms);
        QCOMPARE(rig.count("status"), 10);
        rig.timers.advance(1ms);
        QCOMPARE(rig.count("status"), 11);
        QCOMPARE(rig.last("status"), map({{"detail", false}}));

        studio.windowVisible(true);
        // Shown again, the 105 ms interval and the detail return.
        rig.timers.advance(105ms);
        QCOMPARE(rig.count("status"), 12);
        QCOMPARE(rig.last("status"), map({{"detail", true}}));
    }

    void theSpectrumIsReadOnlyWhileWanted() {
        Rig rig;
        SoundStudio& studio = rig.start();
        sound::ValueMap reply = statusReply(true).as<sound::ValueMap>();
        reply[sound::Value("leftSpectrum")] = sound::ValueList(10, -20.0);
        reply[sound::Value("rightSpectrum")] = sound::ValueList(10, -100.0);
        reply[sound::Value("stereoLevels")] = sound::ValueList(4, 3.0);
        rig.host.answer("status", reply);
        QCoro::waitFor(studio.play(PlayMode::kDemo));
        rig.timers.advance(105ms);
        QVERIFY(studio.liveSpectrum().value());
        // The reply's right spectrum of -100 is expected as -72, and stereo levels of 3 as 0.
        QCOMPARE(studio.liveSpectrum().value()->right[0], -72.0);
        QCOMPARE(studio.liveSpectrum().value()->levels[3], 0.0);

        QSignalSpy spectrum(&studio.liveSpectrum(), &quorvane::ObservableSignal::changed);
        // Turning analysis off clears the spectrum at once, notifies once and tells the host once.
        studio.setAnalysis(false);
        QVERIFY(!studio.liveSpectrum().value());
        QCOMPARE(spectrum.count(), 1);
        QCOMPARE(rig.count("analysis"), 1);
        rig.timers.advance(105ms);
        QCOMPARE(rig.last("status"), map({{"detail", false}}));
        QCOMPARE(spectrum.count(), 1);  // staying empty notifies nobody

        studio.setAnalysis(true);
        // Turning it back on sends nothing; the next status poll asks for detail again.
        QCOMPARE(rig.count("analysis"), 1);  // turning it on sends nothing
        rig.timers.advance(105ms);
        QCOMPARE(rig.last("status"), map({{"detail", true}}));
        QVERIFY(studio.liveSpectrum().value());
    }

    void anEngineThatStopsByItselfEndsThePoll() {
        Rig rig;
        SoundStudio& studio = rig.start();
        QCoro::waitFor(studio.play(PlayMode::kDemo));
        // The engine reports itself inactive with an error text, as if the output went away.
        rig.host.answer("status",
                        statusReply(false, 0.0, "Output disconnected or unavailable (0x88890004)"));
        rig.timers.advance(105ms);
        QVERIFY(!studio.active());
        QVERIFY(!studio.sourceLabel());
        QCOMPARE(studio.error(),
                 std::optional<QString>("Output disconnected or unavailable (0x88890004)"));
        // After the engine stopped, a further second brings no new status poll.
        rig.timers.advance(1s);
        QCOMPARE(rig.count("status"), 1);
    }

    void aFailedStatusStopsPlayback() {
        Rig rig;
        SoundStudio& studio = rig.start();
        QCoro::waitFor(studio.play(PlayMode::kDemo));
        rig.host.answerBytes("status", {0x07});  // malformed
        rig.timers.advance(105ms);
        // A status reply that cannot be read makes the studio stop the engine and show
        // kEngineConnectionLost; no further poll follows.
        QCOMPARE(rig.count("stop"), 1);
        QVERIFY(!studio.active());
        QCOMPARE(studio.error(),
                 std::optional<QString>(text(quorvane::texts::kEngineConnectionLost)));
        rig.timers.advance(1s);
        QCOMPARE(rig.count("status"), 1);
    }

    void aSlowStatusReplyIsNeverDoubled() {
        Rig rig;
        SoundStudio& studio = rig.start();
        QCoro::waitFor(studio.play(PlayMode::kDemo));
        rig.host.setDelivery("status", Delivery::kHeld);
        // With the status reply held, five intervals pass and still only one poll is out.
        rig.timers.advance(105ms * 5);
        QCOMPARE(rig.count("status"), 1);
        rig.host.releaseHeld();
        // The next poll comes one interval after the held reply was released.
        rig.timers.advance(105ms);
        QCOMPARE(rig.count("status"), 2);

        // A reply that arrives after stop belongs to the stopped run.
        QCoro::waitFor(studio.stop());
        // Releasing the second held reply after stop must not revive the meter: peak stays 0.
        rig.host.releaseHeld();
        QVERIFY(!studio.active());
        QCOMPARE(studio.meter().value().peak, 0.0);
    }

    // --- Windows' defaults and settings pages ---------------------------------------------------

    void makingADeviceTheDefault_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("pagesOpened");
        QTest::addColumn<int>("scans");
        // Columns: the host's answer, the notice expected, how many times the sound settings page
        // opens and how many scans follow.
        QTest::newRow("changed") << "true" << text(quorvane::texts::kDefaultDeviceUpdated) << 0
                                 << 1;
        QTest::newRow("refused") << "false" << text(quorvane::texts::kDefaultDeviceNotChanged) << 1
                                 << 1;
        QTest::newRow("failed") << "error"
                                << "" << 1 << 0;
        // A refusal with the page also refused asks the user to open the sound settings.
        QTest::newRow("refused, no page")
            << "false, no page" << text(quorvane::texts::kOpenSoundSettingsYourself) << 1 << 1;
    }

    void makingADeviceTheDefault() {
        QFETCH(QString, reply);
        QFETCH(QString, notice);
        QFETCH(int, pagesOpened);
        QFETCH(int, scans);
        Rig rig;
        SoundStudio& studio = rig.start();
        studio.selectDevice(QString("sink:hp"), false);
        if (reply == "error") {
            rig.host.answerError("windowsDefault", "sound", "The selected device is unavailable");
        } else {
            rig.host.answer("windowsDefault", reply == "true");
        }
        // Only the "no page" row makes the sound settings page fail to open.
        if (reply.endsWith("no page")) rig.host.answer("windowsSoundSettings", false);
        const int devices = rig.count("devices");

        QCoro::waitFor(studio.windowsDefault(false));
        // The chosen output's id goes out with capture false.
        QCOMPARE(rig.last("windowsDefault"), map({{"id", "sink:hp"}, {"capture", false}}));
        QCOMPARE(studio.notice().value_or(QString()), notice);
        QCOMPARE(rig.count("windowsSoundSettings"), pagesOpened);
        // A success or a refusal rescans once; a failed call does not rescan.
        QCOMPARE(rig.count("devices"), devices + scans);

        // The default as the default, or while audio plays: nothing to do.
        studio.selectMicrophone(std::nullopt);
        QCoro::waitFor(studio.windowsDefault(true));
        QCOMPARE(rig.count("windowsDefault"), 1);
    }

    void aDefaultChangedDuringAQuietScanStillRefreshesTheList() {
        Rig rig;
        SoundStudio& studio = rig.start();
        studio.selectMicrophone(QString("source:mic"));
        // The quiet scan is held, so it is still out when the default changes.
        rig.host.setDelivery("devices", Delivery::kHeld);
        auto quiet = studio.scan(true);
        const int devices = rig.count("devices");
        QSignalSpy redraws(&studio, &SoundStudio::stateChanged);

        // The reply is true, so the microphone becomes the default while the quiet scan is still
        // waiting.
        QCoro::waitFor(studio.windowsDefault(true));
        QCOMPARE(studio.notice(),
                 std::optional<QString>(text(quorvane::texts::kDefaultDeviceUpdated)));
        QVERIFY(redraws.count() >= 1);  // the notice shows at once

        sound::ValueList list = standardDevices();
        list.push_back(deviceEntry("source:new", "New Mic", true, false, 1, 4));
        rig.host.answer("devices", list);
        rig.host.releaseHeld();  // the quiet scan ends, and a full one follows
        QCoro::waitFor(quiet);
        // When the held quiet scan ends, exactly one full scan is sent after it.
        QCOMPARE(rig.count("devices"), devices + 1);
        rig.host.releaseHeld();
        // The full scan's reply is held too; once released, the sixth device appears and scanning
        // ends.
        QTRY_COMPARE(studio.devices().size(), 6u);
        QVERIFY(!studio.scanning());
    }

    // --- The game radar
    // ----------------------------------------------------------------------------

    void theOverlayPollsWithItsOwnArgumentKinds() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // The overlay switches the loop on and polls at once; the corner 7 is clamped and goes out
        // as 3, the opacity 1.0 as a double.
        studio.configureGameRadar(true, 7, 1.0);
        QCOMPARE(rig.count("gameRadar"), 1);
        const sound::Value& sent = rig.last("gameRadar");
        QCOMPARE(sent, map({{"enabled", true},
                            {"overlay", true},
                            {"detail", false},
                            {"spectrum", false},
                            {"corner", std::int32_t{3}},
                            {"opacity", 1.0}}));
        QVERIFY(field(sent, "opacity")->is<double>());
        // The corner travels as a 32-bit integer and the opacity as a double.
        QVERIFY(field(sent, "corner")->is<std::int32_t>());

        // No game: 520 ms until the next poll; a game in front: 115 ms.
        rig.timers.advance(519ms);
        QCOMPARE(rig.count("gameRadar"), 1);
        // The first reply had no game, so the next poll is 520 ms out; this reply names a game, so
        // the poll after it follows 115 ms later.
        rig.host.answer("gameRadar", map({{"game", "Dota 2"}, {"ready", false}}));
        rig.timers.advance(1ms);
        QCOMPARE(rig.count("gameRadar"), 2);
        rig.timers.advance(115ms);
        QCOMPARE(rig.count("gameRadar"), 3);
        // Detail was never asked for, so even with a game seen the frame stays empty.
        QVERIFY(!studio.gameFrame().value());  // no view wants the detail

        // Hidden, the overlay keeps the radar running without detail.
        studio.windowVisible(false);
        // The overlay keeps the loop wanted while hidden, so polling continues every 115 ms
        // without detail.
        rig.timers.advance(115ms);
        QCOMPARE(rig.count("gameRadar"), 4);
        QCOMPARE(*field(rig.last("gameRadar"), "detail"), sound::Value(false));

        // With neither the overlay nor a visible detail view the loop stops: the generation
        // changes, the timer is dropped and enabled false is sent.
        studio.configureGameRadar(false);
        QCOMPARE(rig.last("gameRadar"), map({{"enabled", false}}));
        rig.timers.advance(2s);
        QCOMPARE(rig.count("gameRadar"), 5);
        rig.timers.advance(400ms);
        // 400 ms after the change the file holds the overlay off with the clamped corner and
        // opacity.
        QVERIFY(rig.savedFile().contains(R"("gameOverlay":false,"gameCorner":3,"gameOpacity":1,)"));
    }

    void theViewsPollWhileVisibleAndGetFrames() {
        Rig rig;
        SoundStudio& studio = rig.start();
        sound::ValueMap reply{
            {"game", "Deadlock"}, {"ready", true}, {"strongest", std::int32_t{2}}};
        rig.host.answer("gameRadar", reply);
        QSignalSpy frames(&studio.gameFrame(), &quorvane::ObservableSignal::changed);

        // Without the overlay and without detail the loop is not wanted and was already off, so
        // nothing is sent.
        studio.viewGameAudio(false, false);  // the equaliser view: nothing at all
        QCOMPARE(rig.count("gameRadar"), 0);
        // Visible with detail, the loop starts and polls at once; the seen game becomes a frame.
        studio.viewGameAudio(true, true);
        QCOMPARE(rig.count("gameRadar"), 1);
        QCOMPARE(*field(rig.last("gameRadar"), "detail"), sound::Value(true));
        QCOMPARE(*field(rig.last("gameRadar"), "spectrum"), sound::Value(true));
        QCOMPARE(studio.gameFrame().value()->game, QString("Deadlock"));
        QCOMPARE(studio.gameFrame().value()->strongest, std::optional<int>(2));

        // A game frame supplies the spectrum: the meter asks the engine for none.
        QCoro::waitFor(studio.play(PlayMode::kDemo));
        rig.timers.advance(105ms);
        // While a game frame is wanted, the status poll asks the engine for no detail.
        QCOMPARE(*field(rig.last("status"), "detail"), sound::Value(false));

        rig.host.answerError("gameRadar", "sound", "boom");
        // The game was seen, so the next radar poll was 115 ms out; the play and 105 ms used up
        // all but 10 of them.
        rig.timers.advance(10ms);
        // The failed poll leaves no reply, so the frame is cleared and the loop backs off to 520
        // ms.
        QVERIFY(!studio.gameFrame().value());  // a failed poll clears the frame
        const int polls = rig.count("gameRadar");
        rig.timers.advance(519ms);
        QCOMPARE(rig.count("gameRadar"), polls);
        rig.timers.advance(1ms);
        QCOMPARE(rig.count("gameRadar"), polls + 1);

        rig.host.answer("gameRadar", reply);
        // The next poll, 520 ms on, sees the game again and restores the frame.
        rig.timers.advance(520ms);
        QVERIFY(studio.gameFrame().value());
        // Hiding without the overlay makes the loop unwanted: the frame is cleared and enabled
        // false is sent.
        studio.windowVisible(false);  // without the overlay, hiding stops the radar
        QVERIFY(!studio.gameFrame().value());
        QCOMPARE(rig.last("gameRadar"), map({{"enabled", false}}));
        QVERIFY(frames.count() >= 3);
    }

    void aLateRadarReplyIsDropped() {
        Rig rig;
        SoundStudio& studio = rig.start();
        rig.host.setDelivery("gameRadar", Delivery::kHeld);
        rig.host.answer("gameRadar", map({{"game", "Warzone"}, {"ready", true}}));
        // The first poll goes out and is held, leaving the reader busy.
        studio.viewGameAudio(true, false);
        // The loop is already running, so turning the overlay on sends nothing new.
        studio.configureGameRadar(true);  // already polling: nothing new
        studio.viewGameAudio(false, false);
        // Off now: the generation changes and enabled false goes out while the first poll is still
        // held.
        studio.configureGameRadar(false);     // off while the poll is out
        QCOMPARE(rig.count("gameRadar"), 2);  // the poll and "enabled" false
        rig.host.releaseHeld();
        // The released reply carries an old generation and the loop is off, so it sets no frame
        // and schedules no poll.
        QVERIFY(!studio.gameFrame().value());
        rig.timers.advance(2s);
        QCOMPARE(rig.count("gameRadar"), 2);
    }

    void disposalStillSwitchesTheRadarOff() {
        Rig rig;
        SoundStudio& studio = rig.start();
        rig.host.answer("gameRadar", map({{"game", "Warzone"}, {"ready", true}}));
        studio.viewGameAudio(true, false);
        QVERIFY(studio.gameFrame().value());
        // Disposal makes the loop unwanted, so enabled false is sent even now.
        studio.dispose();
        QCOMPARE(rig.last("gameRadar"), map({{"enabled", false}}));
        // Once disposed the studio does not clear the frame.
        QVERIFY(studio.gameFrame().value());  // left alone once disposed
        QCOMPARE(rig.timers.pending(), 0);
    }

    void radarPagesFallBackToTheSoundSettings() {
        Rig rig;
        SoundStudio& studio = rig.start();
        // Speaker setup is the page asked for by default; a true reply means it opened, so no
        // fallback follows.
        rig.host.answer("windowsSpeakerSetup", true);
        QCoro::waitFor(studio.openRadarSoundSettings());
        QCOMPARE(rig.count("windowsSoundSettings"), 0);
        // The game mixer reply is not true, so the studio falls back to the general sound settings
        // page.
        rig.host.answer("windowsGameMixer", "yes");  // only exactly true counts
        QCoro::waitFor(studio.openRadarSoundSettings(true));
        QCOMPARE(rig.count("windowsSoundSettings"), 1);
    }
};

// QTEST_GUILESS_MAIN runs every private slot under a QCoreApplication; the generated .moc file
// supplies the Q_OBJECT code.
QTEST_GUILESS_MAIN(SoundStudioTest)
#include "sound_studio_test.moc"
