/*
 * Qt tests for reading host replies and for the studio's device, spectrum, game-radar,
 * game-catalogue and Persian-text rules. Each slot builds a reply with the local helpers, passes
 * it to the function under test and compares the result field by field. Each _data slot supplies
 * rows that QFETCH reads in the slot of the same name without the suffix. Together the cases fix
 * which malformed values are rejected, which are clamped and which fall back to defaults. The last
 * slot reads the text tables from files whose paths come from build definitions.
 */
#include "app/studio/audio_device.h"

#include <QFile>
#include <QTest>

#include "app/core/channel_values.h"
#include "app/core/testing/persian_words.h"
#include "app/studio/audio_spectrum.h"
#include "app/studio/game_catalogue.h"
#include "app/studio/game_sound_frame.h"
#include "app/studio/studio_texts.h"

using quorvane::AudioDevice;
using quorvane::DeviceKind;
using quorvane::Profile;

// Both types are used as test-data columns, and QTest::addColumn and QFETCH need them declared as
// Qt metatypes.
Q_DECLARE_METATYPE(sound::Value)
Q_DECLARE_METATYPE(DeviceKind)

namespace {

// A reply map, or one entry of the "devices" reply.
sound::Value entry(std::initializer_list<std::pair<const char*, sound::Value>> fields) {
    return quorvane::values::arguments(fields);
}

// Builds an active, non-default device with the fixed id "id"; the tests vary only its name, form
// factor and direction.
AudioDevice device(const char* name, int form, bool capture = false) {
    return AudioDevice{"id", name, capture, false, quorvane::kDeviceActive, form};
}

// Builds a plain ValueList of count copies of item, the shape the spectrum and radar readers
// accept; the "a typed list" row shows that a typed vector does not pass.
sound::Value levels(int count, sound::Value item) {
    return sound::ValueList(static_cast<std::size_t>(count), item);
}

}  // namespace

class AudioDeviceTest : public QObject {
    Q_OBJECT

  private slots:
    // A full entry is copied exactly as given, even with a state of 8 that makes the device
    // unusable.
    void readsReplyEntries() {
        const auto full = AudioDevice::fromEntry(entry({{"id", "sink:hp"},
                                                        {"name", "Headset"},
                                                        {"capture", false},
                                                        {"default", true},
                                                        {"state", std::int32_t{8}},
                                                        {"form", std::int32_t{5}}}));
        QVERIFY(full);
        QCOMPARE(*full, (AudioDevice{"sink:hp", "Headset", false, true, 8, 5}));

        // "yes" and 1 are not the boolean true, so capture and default stay false; the missing
        // state and form read 1 and -1.
        const auto bare = AudioDevice::fromEntry(
            entry({{"id", "source:mic"}, {"name", "Mic"}, {"capture", "yes"}, {"default", 1}}));
        QVERIFY(bare);
        QCOMPARE(*bare, (AudioDevice{"source:mic", "Mic", false, false, 1, -1}));

        // No name, a non-text id, or a reply that is not a map each give no device rather than an
        // error.
        QVERIFY(!AudioDevice::fromEntry(entry({{"id", "x"}})));
        QVERIFY(!AudioDevice::fromEntry(entry({{"id", std::int32_t{1}}, {"name", "x"}})));
        QVERIFY(!AudioDevice::fromEntry(sound::Value("sink:x")));
        // A state of 1.0 is a number but not an integer, and a null form is present but not an
        // integer; both raise instead of taking a default.
        QVERIFY_THROWS_EXCEPTION(
            quorvane::DeviceEntryError,
            AudioDevice::fromEntry(entry({{"id", "x"}, {"name", "x"}, {"state", 1.0}})));
        QVERIFY_THROWS_EXCEPTION(
            quorvane::DeviceEntryError,
            AudioDevice::fromEntry(entry({{"id", "x"}, {"name", "x"}, {"form", sound::Value()}})));
    }

    void kindFollowsDirectionNameAndForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("capture");
        QTest::addColumn<DeviceKind>("kind");
        QTest::newRow("headset") << "Headset" << 5 << false << DeviceKind::kHeadphones;
        QTest::newRow("headphones") << "Phones" << 3 << false << DeviceKind::kHeadphones;
        QTest::newRow("speakers") << "Speakers" << 1 << false << DeviceKind::kSpeakers;
        QTest::newRow("display") << "LG TV" << 9 << false << DeviceKind::kDisplay;
        // The hands-free name wins over form factor 5, which on its own gives headphones.
        QTest::newRow("hands-free headset")
            << "WH-1000 Hands-Free AG Audio" << 5 << false << DeviceKind::kBluetooth;
        // The name check ignores case and accepts "hands free" with a space as well as with the
        // hyphen.
        QTest::newRow("hands free with a space")
            << "hands free" << 1 << false << DeviceKind::kBluetooth;
        QTest::newRow("a2dp") << "Buds (A2DP)" << -1 << false << DeviceKind::kBluetooth;
        QTest::newRow("BLUETOOTH") << "BLUETOOTH speaker" << 1 << false << DeviceKind::kBluetooth;
        // A recording device is a microphone even when its name mentions Bluetooth, so direction
        // is decided before the name.
        QTest::newRow("usb microphone")
            << "USB Bluetooth Mic" << 4 << true << DeviceKind::kMicrophone;
        // The unknown form -1 and form 8 both fall through to Other.
        QTest::newRow("no form") << "Line" << -1 << false << DeviceKind::kOther;
        QTest::newRow("spdif") << "Optical" << 8 << false << DeviceKind::kOther;
    }

    void kindFollowsDirectionNameAndForm() {
        QFETCH(QString, name);
        QFETCH(int, form);
        QFETCH(bool, capture);
        QFETCH(DeviceKind, kind);
        const AudioDevice subject{"id", name, capture, false, 1, form};
        QCOMPARE(quorvane::kind(subject), kind);
    }

    // Microphones and Other devices share the general advice; only the display kind is checked for
    // advice of its own.
    void labelsAndAdvice() {
        QCOMPARE(QString::fromUtf8(quorvane::label(device("Speakers", 1))),
                 QString::fromUtf8("بلندگو"));
        QCOMPARE(quorvane::label(device("Line", -1)), quorvane::texts::kOtherLabel);
        QCOMPARE(quorvane::advice(device("Mic", 4, true)), quorvane::texts::kGeneralAdvice);
        QCOMPARE(quorvane::advice(device("Line", -1)), quorvane::texts::kGeneralAdvice);
        QCOMPARE(quorvane::advice(device("TV", 9)), quorvane::texts::kDisplayAdvice);
    }

    // Each row starts from a profile whose gains are 0 except the first, with preamp -3. For
    // speakers (form 1) the bass bands 0-2 get -1.5 and the presence bands 5-6 get +1, so the
    // preamp becomes -3 - 1 = -4.
    void tuningAddsTheKindsOffsets_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<double>("firstGain");
        QTest::addColumn<QList<double>>("gains");
        QTest::addColumn<double>("preamp");
        QTest::newRow("Flat for speakers")
            << 1 << 0.0 << QList<double>{-1.5, -1.5, -1.5, 0, 0, 1, 1, 0, 0, 0} << -4.0;
        // Headphones get no bass offset and only +0.5 presence, so the preamp drops only to -3.5.
        QTest::newRow("headphones: presence only")
            << 3 << 0.0 << QList<double>{0, 0, 0, 0, 0, 0.5, 0.5, 0, 0, 0} << -3.5;
        // A display adds -2.5 to the bass bands, so the first band's -11.5 - 2.5 = -14 is clamped
        // to -12; the preamp still drops by the presence offset of 1, to -4.
        QTest::newRow("display clamps the low end at -12")
            << 9 << -11.5 << QList<double>{-12, -2.5, -2.5, 0, 0, 1, 1, 0, 0, 0} << -4.0;
    }

    void tuningAddsTheKindsOffsets() {
        QFETCH(int, form);
        QFETCH(double, firstGain);
        QFETCH(QList<double>, gains);
        QFETCH(double, preamp);
        // The limiter starts off, with width 1.3 and a gameId, so the test shows that tuning turns
        // the limiter on but keeps name, width and gameId.
        const Profile profile("Mine", {firstGain, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -3, 1.3, false,
                              QString("cs2"));
        const AudioDevice output = device("Out", form);
        const Profile tuned = quorvane::tuneForDevice(profile, &output);
        QCOMPARE(QList<double>(tuned.gains().begin(), tuned.gains().end()), gains);
        QCOMPARE(tuned.preamp(), preamp);
        QVERIFY(tuned.limiter());
        QCOMPARE(tuned.name(), QString("Mine"));
        QCOMPARE(tuned.width(), 1.3);
        QCOMPARE(tuned.gameId(), std::optional<QString>("cs2"));
    }

    // Needing no correction means the same profile comes back with its limiter still off, both for
    // an Other device and for a null device pointer.
    void tuningLeavesOtherDevicesAndNoOutputAlone() {
        const Profile profile("Mine", {}, -3, 1, false);
        const AudioDevice other = device("Line", -1);
        QVERIFY(quorvane::tuneForDevice(profile, &other) == profile);
        QVERIFY(quorvane::tuneForDevice(profile, nullptr) == profile);
        QVERIFY(!quorvane::tuneForDevice(profile, nullptr).limiter());
    }

    // Rows vary only the left list, while the right and stereo lists are always valid. Values
    // outside -72..0 are clamped and an integer item counts as a number; a NaN item, nine items or
    // a typed vector of doubles reject the whole reply.
    void spectrumNeedsThreeWholeLists_data() {
        QTest::addColumn<sound::Value>("left");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("first");
        QTest::newRow("whole") << levels(10, -20.5) << true << -20.5;
        QTest::newRow("-100 reads -72") << levels(10, -100.0) << true << -72.0;
        QTest::newRow("+3 reads 0") << levels(10, 3.0) << true << 0.0;
        QTest::newRow("an integer item") << levels(10, std::int32_t{-6}) << true << -6.0;
        QTest::newRow("a NaN item") << levels(10, std::nan("")) << false << 0.0;
        QTest::newRow("nine items") << levels(9, -6.0) << false << 0.0;
        QTest::newRow("a typed list")
            << sound::Value(std::vector<double>(10, -6.0)) << false << 0.0;
    }

    void spectrumNeedsThreeWholeLists() {
        QFETCH(sound::Value, left);
        QFETCH(bool, present);
        QFETCH(double, first);
        const sound::Value reply = entry({{"leftSpectrum", left},
                                          {"rightSpectrum", levels(10, -30.0)},
                                          {"stereoLevels", levels(4, -10.0)}});
        const auto spectrum = quorvane::AudioSpectrum::fromStatus(reply);
        QCOMPARE(spectrum.has_value(), present);
        if (present) {
            QCOMPARE(spectrum->left[0], first);
            QCOMPARE(spectrum->right[9], -30.0);
            QCOMPARE(spectrum->levels[3], -10.0);
        }
        // With the other two lists missing, even a valid left list gives no spectrum.
        QVERIFY(!quorvane::AudioSpectrum::fromStatus(entry({{"leftSpectrum", left}})));
    }

    void gameFrameReadsTheRadarReply() {
        // Index 2 (1.7) should clamp to 1 and index 5 (text) should read 0; the other six stay
        // 0.25.
        sound::ValueList directions(8, 0.25);
        directions[2] = 1.7;
        directions[5] = "loud";
        const sound::Value reply = entry({{"game", "Counter-Strike 2"},
                                          {"ready", true},
                                          {"outputChannels", std::int32_t{8}},
                                          {"surround", true},
                                          {"height", 1},
                                          {"strongest", std::int32_t{8}},
                                          {"step", std::int32_t{-1}},
                                          {"confidence", 2.0},
                                          {"upperLevel", std::int32_t{0}},
                                          {"directions", directions},
                                          {"failed", true},
                                          {"error", "Cannot capture the game"},
                                          {"leftSpectrum", levels(10, -20.0)},
                                          {"rightSpectrum", levels(10, -20.0)},
                                          {"stereoLevels", levels(4, -20.0)}});
        const auto frame = quorvane::GameSoundFrame::fromStatus(reply);
        QVERIFY(frame);
        QCOMPARE(frame->game, QString("Counter-Strike 2"));
        QVERIFY(frame->ready && frame->spectrum && frame->surround && frame->failed);
        // "height" is the integer 1, not the boolean true, so it reads false.
        QVERIFY(!frame->height);
        QCOMPARE(frame->outputChannels, 8);
        QCOMPARE(frame->strongest, std::optional<int>(8));  // overhead is a direction
        // A step of -1 is outside 0..8 and reads as none, and a confidence of 2.0 clamps to 1.
        QCOMPARE(frame->step, std::optional<int>());
        QCOMPARE(frame->confidence, 1.0);
        QCOMPARE(frame->directions,
                 (std::array<double, 8>{0.25, 0.25, 1.0, 0.25, 0.25, 0.0, 0.25, 0.25}));
        QCOMPARE(frame->failure, QString("Cannot capture the game"));

        // The same reply with ready false and out-of-range or wrongly typed fields. Strongest 9 is
        // past overhead, an outputChannels of 8.0 is not an integer and reads 0, and seven
        // directions leave all eight at 0.
        sound::ValueMap notReady = reply.as<sound::ValueMap>();
        notReady[sound::Value("ready")] = false;
        notReady[sound::Value("strongest")] = std::int32_t{9};
        notReady[sound::Value("outputChannels")] = 8.0;
        notReady[sound::Value("directions")] = sound::ValueList(7, 0.5);
        const auto stale = quorvane::GameSoundFrame::fromStatus(notReady);
        QVERIFY(!stale->spectrum);  // no spectrum unless ready, whatever the lists
        QCOMPARE(stale->strongest, std::optional<int>());
        QCOMPARE(stale->outputChannels, 0);
        QCOMPARE(stale->directions, (std::array<double, 8>{}));

        // A reply without a text "game" gives no frame, even when it is ready.
        QVERIFY(!quorvane::GameSoundFrame::fromStatus(entry({{"ready", true}})));
        QVERIFY(!quorvane::GameSoundFrame::fromStatus(sound::ValueMap()));
    }

    void catalogueHoldsTheFourGames() {
        QStringList names;
        for (const quorvane::GameSoundProfile& game : quorvane::gameCatalogue()) {
            names << game.profile.name();
            QCOMPARE(game.profile.width(), 1.0);
            QVERIFY(game.profile.limiter());
        }
        QCOMPARE(names, QStringList({"Warzone", "Counter-Strike 2", "Dota 2", "Deadlock"}));

        const quorvane::GameSoundProfile* cs2 = quorvane::forId(QString("cs2"));
        QVERIFY(cs2);
        QCOMPARE(cs2->profile.name(), QString("Counter-Strike 2"));
        // Counter-Strike 2 is spot-checked against its table: preamp -4.5 and second band -4.5.
        QCOMPARE(cs2->profile.preamp(), -4.5);
        QCOMPARE(cs2->profile.gains()[1], -4.5);
        QCOMPARE(cs2->summary, quorvane::texts::kCs2Summary);
        // Lookup is exact: the upper-case id, an unknown game and no id all give null.
        QVERIFY(!quorvane::forId(QString("CS2")));
        QVERIFY(!quorvane::forId(QString("quake")));
        QVERIFY(!quorvane::forId(std::nullopt));

        const quorvane::GameSoundProfile& warzone = *quorvane::forId(QString("warzone"));
        QCOMPARE(quorvane::coverPath(warzone), QString("assets/games/warzone.webp"));

        // A fine-tuned game profile is still that game's.
        const Profile tuned = warzone.profile.withValues({.preamp = -2.0});
        // withValues keeps the gameId, so the lookup returns the very same catalogue object,
        // compared by address.
        QCOMPARE(quorvane::forId(tuned.gameId()), &warzone);
    }

    // Every Persian word that needs a zero-width non-joiner carries it.
    void textsKeepTheirZeroWidthNonJoiners() {
        QString source;
        // The three tables are joined into one string so that a single scan covers them all.
        for (const char* path : {QV_STUDIO_TEXTS, QV_WORKSPACE_TEXTS, QV_PANEL_TEXTS}) {
            QFile table(path);
            QVERIFY2(table.open(QIODevice::ReadOnly), path);
            source += QString::fromUtf8(table.readAll());
        }
        const QString unjoined = quorvane::testing::firstUnjoinedWord(source);
        QVERIFY2(unjoined.isEmpty(), qPrintable(unjoined));
        // Besides finding no unjoined word, the tables must hold at least ten U+200C characters
        // and two specific words written with it.
        QVERIFY(source.count(QChar(0x200C)) >= 10);
        QVERIFY(source.contains(QString::fromUtf8("دستگاه\u200cهای")));
        QVERIFY(source.contains(QString::fromUtf8("پیش\u200cتقویت")));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a core application with no GUI objects.
QTEST_GUILESS_MAIN(AudioDeviceTest)
#include "audio_device_test.moc"
