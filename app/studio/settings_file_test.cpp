/*
 * Tests the settings file functions and the SettingsStore built on them. Encoding is checked byte
 * for byte, and each key's loading rule is checked by loading stored text over a fresh state and
 * encoding it again. Other tests cover the limit on saved presets, profile identity, the built-in
 * presets and the data folder chosen from the environment. The file tests cover folder
 * permissions, the four read outcomes, and that the store never replaces a file it could not read
 * but keeps a malformed one as .bad before its first write. They also cover a decimal-comma
 * locale, FIFOs and oversized files, and the order of queued saves. Small helpers build profile
 * JSON text and read or write raw files.
 */
#include "app/studio/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "app/core/sound_data.h"
#include "app/studio/settings_store.h"
#include "channel/json.h"
#include "channel/testing/comma_locale.h"

using quorvane::Profile;
using quorvane::SettingsRead;
using quorvane::SettingsStore;
using quorvane::StoredSettings;

namespace {

// What a fresh install writes, byte for byte.
const char kFreshInstall[] =
    R"({"a":{"name":"Game Focus","gains":[0,-2,-3,-2,0,2,4,4,1,0],"preamp":-3,"width":1.12,)"
    R"("limiter":true},"b":{"name":"Flat","gains":[0,0,0,0,0,0,0,0,0,0],"preamp":-3,"width":1,)"
    R"("limiter":true},"input":null,"output":null,"microphone":null,"deviceTuning":true,)"
    R"("autoUpdate":true,"gameOverlay":false,"gameCorner":0,"gameOpacity":0.82,)"
    R"("shareUsage":false,"profiles":[]})";

// A stored profile object with ten gains of the given value.
std::string profileText(const std::string& name, const std::string& gain = "0",
                        const std::string& more = "") {
    // Builds a profile object with kBandCount copies of gain; `more` is spliced in before the
    // closing brace, so it must start with a comma, and name is inserted without escaping.
    std::string gains;
    for (int band = 0; band < quorvane::kBandCount; ++band)
        gains += (band > 0 ? "," : "") + gain;
    return R"({"name":")" + name + R"(","gains":[)" + gains + "]" + more + "}";
}

// A JSON list of count valid profiles named P0, P1, and so on; for example, profiles(2) holds P0
// and P1.
std::string profiles(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (i > 0) list += ',';
        list += profileText('P' + std::to_string(i));
    }
    return '[' + list + ']';
}

// The JSON text the settings file holds under key after the stored text was loaded over a fresh
// state and written again: loading and writing checked in one round.
QString reloadedValue(const std::string& stored, const std::string& key) {
    // A fresh state, so any key the stored text lacks or rejects shows its fresh-install value.
    StoredSettings settings;
    sound::Value document;
    try {
        // On a parse error, document stays default-constructed, and the rows for text that is not
        // JSON expect the fresh state from it.
        document = sound::parseJson(stored, sound::JsonNumbers::kIntegersKept);
    } catch (const sound::JsonError&) {
    }
    quorvane::applySettingsDocument(document, settings);
    const sound::Value written = sound::parseJson(quorvane::encodeSettings(settings));
    std::string out;
    // at() finds every key the rows ask for, because encodeSettings always writes all twelve.
    sound::appendJson(out, written.as<sound::ValueMap>().at(sound::Value(key)));
    return QString::fromStdString(out);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A marker instead of empty bytes, so a missing file never compares equal to an empty expected
    // file.
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT

  private slots:
    void freshInstallWritesTheTwelveKeysInOrder() {
        // The exact bytes pin the key order, the absence of spaces, and numbers such as -3 and
        // 1.12 in their shortest form.
        QCOMPARE(QByteArray::fromStdString(quorvane::encodeSettings(StoredSettings())),
                 QByteArray(kFreshInstall));
    }

    // Stored file → loaded state, read back through the writer.
    void loadingTakesEachKeyByItsOwnRule_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("loaded");

        const auto row = [](const char* name, const std::string& stored, const char* key,
                            const QString& loaded) {
            QTest::newRow(name) << QString::fromStdString(stored) << key << loaded;
        };
        // Expected profiles are written with sorted keys, because the check reprints the parsed
        // value.
        const QString gameFocus =
            R"({"gains":[0,-2,-3,-2,0,2,4,4,1,0],"limiter":true,"name":"Game Focus","preamp":-3,"width":1.12})";
        const QString flat =
            R"({"gains":[0,0,0,0,0,0,0,0,0,0],"limiter":true,"name":"Flat","preamp":-3,"width":1})";

        // Text that is not JSON and a top-level array both change nothing, so deviceTuning stays
        // at its fresh value of true.
        row("not JSON keeps the fresh state", "{\"a\":", "deviceTuning", "true");
        row("an array keeps the fresh state", "[1]", "deviceTuning", "true");
        // An object that lacks deviceTuning turns it off, whereas autoUpdate below turns off only
        // for a literal false and stays on for null.
        row("no deviceTuning turns tuning off", "{}", "deviceTuning", "false");
        row("deviceTuning true", R"({"deviceTuning":true})", "deviceTuning", "true");
        row("deviceTuning not a bool", R"({"deviceTuning":1})", "deviceTuning", "false");
        row("no autoUpdate keeps updates on", "{}", "autoUpdate", "true");
        row("autoUpdate false", R"({"autoUpdate":false})", "autoUpdate", "false");
        row("autoUpdate null", R"({"autoUpdate":null})", "autoUpdate", "true");
        row("gameOverlay true", R"({"gameOverlay":true})", "gameOverlay", "true");
        row("shareUsage as text", R"({"shareUsage":"true"})", "shareUsage", "false");
        row("gameCorner 7 is 3", R"({"gameCorner":7})", "gameCorner", "3");
        row("gameCorner -2 is 0", R"({"gameCorner":-2})", "gameCorner", "0");
        row("gameCorner 2", R"({"gameCorner":2})", "gameCorner", "2");
        // With integers kept, 2.0 is a double, so gameCorner is not an integer here and stays 0.
        row("gameCorner 2.0 is ignored", R"({"gameCorner":2.0})", "gameCorner", "0");
        // Far beyond the int range, yet still clamped to 3.
        row("gameCorner huge", R"({"gameCorner":30000000000})", "gameCorner", "3");
        row("gameOpacity 0.1 is 0.25", R"({"gameOpacity":0.1})", "gameOpacity", "0.25");
        row("gameOpacity 3 is 1", R"({"gameOpacity":3})", "gameOpacity", "1");
        // 1e400 overflows to infinity, is not finite, and leaves the fresh 0.82.
        row("gameOpacity 1e400 is ignored", R"({"gameOpacity":1e400})", "gameOpacity", "0.82");
        row("gameOpacity as text", R"({"gameOpacity":"0.5"})", "gameOpacity", "0.82");
        row("output id", R"({"output":"sink:speakers"})", "output", R"("sink:speakers")");
        // An empty id reads as no device chosen and is written back as null.
        row("empty output is none", R"({"output":""})", "output", "null");
        row("input as a number", R"({"input":3})", "input", "null");
        row("microphone id", R"({"microphone":"source:mic"})", "microphone", R"("source:mic")");

        // Each invalid slot below keeps the fresh preset of that slot: Game Focus for a, Flat for
        // b.
        row("slot with 9 gains keeps Game Focus",
            R"({"a":{"name":"X","gains":[0,0,0,0,0,0,0,0,0]}})", "a", gameFocus);
        row("slot with 11 gains keeps Flat",
            R"({"b":{"name":"X","gains":[0,0,0,0,0,0,0,0,0,0,0]}})", "b", flat);
        row("slot with a text gain", R"({"a":{"name":"X","gains":[0,0,0,0,"1",0,0,0,0,0]}})", "a",
            gameFocus);
        // One character over the 40-unit name limit.
        row("slot named with 41 characters", R"({"a":)" + profileText(std::string(41, 'n')) + "}",
            "a", gameFocus);
        // Spaces only: empty after trimming, so invalid.
        row("slot with a blank name", R"({"a":)" + profileText("   ") + "}", "a", gameFocus);
        row("slot not an object", R"({"a":"Flat"})", "a", gameFocus);
        // The name is trimmed to "Night", gain 20 clamps to 12, and the missing preamp, width and
        // limiter read -3, 1 and true.
        row("slot with defaults for the rest", R"({"a":)" + profileText("  Night  ", "20") + "}",
            "a",
            R"({"gains":[12,12,12,12,12,12,12,12,12,12],"limiter":true,"name":"Night","preamp":-3,"width":1})");
        // Every value is out of range: -30 clamps to -12, preamp -40 to -18, width 9 to 1.7, and
        // the text gameId is kept.
        row("slot values clamped",
            R"({"a":)" +
                profileText("N", "-30",
                            R"(,"preamp":-40,"width":9,"limiter":false,"gameId":"cs2")") +
                "}",
            "a",
            R"({"gains":[-12,-12,-12,-12,-12,-12,-12,-12,-12,-12],"gameId":"cs2","limiter":false,"name":"N","preamp":-18,"width":1.7})");
        // Wrong kinds fall to defaults; limiter 0 is not a bool and reads true, and the number 7
        // is no text, so no gameId is kept.
        row("slot with odd preamp, width, limiter and gameId",
            R"({"a":)" +
                profileText("N", "1.5", R"(,"preamp":"loud","width":null,"limiter":0,"gameId":7)") +
                "}",
            "a",
            R"({"gains":[1.5,1.5,1.5,1.5,1.5,1.5,1.5,1.5,1.5,1.5],"limiter":true,"name":"N","preamp":-3,"width":1})");

        // An object under "profiles" is not a list, so no presets load.
        row("presets not a list", R"({"profiles":{"name":"A"}})", "profiles", "[]");
    }

    void loadingTakesEachKeyByItsOwnRule() {
        QFETCH(QString, stored);
        QFETCH(QString, key);
        QFETCH(QString, loaded);
        const QString value = reloadedValue(stored.toStdString(), key.toStdString());
        // Key order inside a profile is the reader's (sorted): compare as values.
        QCOMPARE(QString::fromStdString([&] {
                     std::string out;
                     sound::appendJson(out, sound::parseJson(value.toStdString()));
                     return out;
                 }()),
                 loaded);
    }

    void presetsLoadFromTheFirstTwentyEntries_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("last");
        // Twenty-five valid entries load the first twenty, so the last one is P19.
        QTest::newRow("25 valid") << QString::fromStdString(profiles(25)) << 20 << "P19";
        // One bad entry among the first twenty drops it; the twenty-first stays ignored.
        QTest::newRow("one bad among 21")
            << QString::fromStdString("[" + profileText("A") + R"(,{"name":""},)" +
                                      profiles(19).substr(1))
            << 19 << "P17";
    }

    void presetsLoadFromTheFirstTwentyEntries() {
        QFETCH(QString, stored);
        QFETCH(int, loaded);
        QFETCH(QString, last);
        StoredSettings settings;
        quorvane::applySettingsDocument(
            sound::parseJson("{\"profiles\":" + stored.toStdString() + "}",
                             sound::JsonNumbers::kIntegersKept),
            settings);
        QCOMPARE(static_cast<int>(settings.profiles.size()), loaded);
        QCOMPARE(settings.profiles.back().name(), last);
    }

    // State → written text: profile objects keep their key order, gameId only when set, text
    // escaped, numbers in their shortest form.
    void writingKeepsEveryProfileKeyInOrder() {
        StoredSettings settings;
        // Quotes, a backslash and non-ASCII letters check escaping and UTF-8; 0.5 and -2.25 check
        // that fractions are written in full.
        settings.a = Profile("Say \"hi\" \\ حالت", {0.5, -2.25, 0, 0, 0, 0, 0, 0, 0, 12}, -4.5, 1.7,
                             false, QString("warzone"));
        settings.output = "sink:out";
        settings.gameCorner = 2;
        settings.gameOpacity = 0.25;
        // Empty braces value-initialise all ten gains to 0; preamp 6 and width 0 are written
        // without a fraction.
        settings.profiles = {Profile("Mine", {}, 6, 0, true)};
        const std::string text = quorvane::encodeSettings(settings);
        // Slot b is skipped between the start and end checks; it is the fresh Flat preset.
        QVERIFY(text.starts_with(
            "{\"a\":{\"name\":\"Say \\\"hi\\\" \\\\ حالت\",\"gains\":[0.5,-2.25,0,0,0,0,0,0,0,12],"
            "\"preamp\":-4.5,\"width\":1.7,\"limiter\":false,\"gameId\":\"warzone\"},\"b\":"));
        QVERIFY(text.ends_with(
            ",\"input\":null,\"output\":\"sink:out\",\"microphone\":null,\"deviceTuning\":true,"
            "\"autoUpdate\":true,\"gameOverlay\":false,\"gameCorner\":2,\"gameOpacity\":0.25,"
            "\"shareUsage\":false,\"profiles\":[{\"name\":\"Mine\",\"gains\":[0,0,0,0,0,0,0,0,0,"
            "0],\"preamp\":6,\"width\":0,\"limiter\":true}]}"));

        // What was written loads back as the same values.
        StoredSettings loaded;
        quorvane::applySettingsDocument(sound::parseJson(text, sound::JsonNumbers::kIntegersKept),
                                        loaded);
        // Loading and encoding again must give the same bytes, so nothing is lost in a round trip.
        QCOMPARE(quorvane::encodeSettings(loaded), text);
    }

    void profilesAreEqualOnlyToThemselves() {
        const Profile flat = quorvane::builtInPreset("Flat");
        const Profile copy = flat;
        const Profile same("Flat", flat.gains(), flat.preamp(), flat.width(), flat.limiter());
        // A copy shares the same data and is equal; a profile built anew from identical values is
        // not.
        QVERIFY(copy == flat);
        QVERIFY(!(same == flat));

        const Profile game("Warzone", {}, -6, 1, false, QString("warzone"));
        // Only preamp and limiter are replaced; name, gameId and the other values carry over.
        const Profile edited = game.withValues({.preamp = 2.0, .limiter = true});
        QVERIFY(!(edited == game));
        QCOMPARE(edited.name(), QString("Warzone"));
        QCOMPARE(edited.gameId(), std::optional<QString>("warzone"));
        QCOMPARE(edited.preamp(), 2.0);
        QCOMPARE(edited.limiter(), true);
        QCOMPARE(game.preamp(), -6.0);  // the original stays as it was
    }

    void theSixBuiltInPresets() {
        QStringList names;
        // Every built-in preset has the limiter on and no gameId.
        for (const Profile& preset : quorvane::builtInPresets()) {
            names << preset.name();
            QVERIFY(preset.limiter());
            QVERIFY(!preset.gameId());
        }
        QCOMPARE(names, QStringList({"Flat", "Game Focus", "Music", "Cinema", "Voice", "Night"}));
        const Profile& cinema = quorvane::builtInPreset("Cinema");
        QCOMPARE(cinema.gains(), (quorvane::BandGains{4, 4, 2, 0, -1, 0, 2, 2, 1, 0}));
        QCOMPARE(cinema.preamp(), -5.0);
        QCOMPARE(cinema.width(), 1.24);
        QCOMPARE(quorvane::builtInPreset("Night").preamp(), -7.0);
    }

    void dataFolderFollowsTheEnvironment() {
        const QByteArray saved = qgetenv("LOCALAPPDATA");
        // LOCALAPPDATA decides the folder even when the environment also holds an XDG_DATA_HOME.
        qputenv("LOCALAPPDATA", "/data/local");
        QCOMPARE(quorvane::soundData(), QString("/data/local/Quorvane Sound"));
        qunsetenv("LOCALAPPDATA");
        const QByteArray xdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", "/data/xdg");
        QCOMPARE(quorvane::soundData(), QString("/data/xdg/Quorvane Sound"));
        // Restores the values read before the test, so later tests see the original environment.
        qputenv("XDG_DATA_HOME", xdg);
        qputenv("LOCALAPPDATA", saved);
    }

    void writerCreatesAnOwnerOnlyFolderAndLeavesNoTemporaryFile() {
        QTemporaryDir root;
        // Neither folder exists yet, so the writer must create the missing parents.
        const QString folder = root.filePath("deep/Quorvane Sound");
        QVERIFY(quorvane::writeSettingsFile(folder, kFreshInstall));
        QCOMPARE(readFile(folder + "/settings.json"), QByteArray(kFreshInstall));
        QVERIFY(!QFileInfo::exists(folder + "/settings.json.tmp"));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // No group or other permission bits are set, while the owner can still write.
        QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
        QVERIFY(QFileInfo(folder).permissions().testFlag(QFileDevice::WriteOwner));
    }

    // A folder made earlier with the usual 0755 is closed to others at the next write.
    void writerClosesAnExistingFolderToOthers() {
        QTemporaryDir root;
        const QString folder = root.filePath("Quorvane Sound");
        QVERIFY(QDir().mkdir(folder));
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(folder, open));
        QVERIFY(quorvane::writeSettingsFile(folder, kFreshInstall));
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
        // The mode is exactly 0700: the group and other bits set beforehand are removed.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
    }

    void readingTellsMissingFromUnreadableFromMalformed() {
        QTemporaryDir folder;
        const QString path = folder.filePath("settings.json");
        QCOMPARE(quorvane::readSettingsFile(folder.path()).outcome,
                 SettingsRead::Outcome::kMissing);
        // A data folder that does not exist makes the file missing too, not unreadable.
        QCOMPARE(quorvane::readSettingsFile(folder.filePath("none")).outcome,
                 SettingsRead::Outcome::kMissing);
        for (const QByteArray& bad : {QByteArray("{\"a\":"), QByteArray("[]"),
                                      QByteArray("\"text\""), QByteArray("{\"a\":\"\xff\"}")}) {
            writeFile(path, bad);
            QCOMPARE(quorvane::readSettingsFile(folder.path()).outcome,
                     SettingsRead::Outcome::kMalformed);
        }
        QFile::remove(path);
        // Settings behind a link whose target is away (an unmounted drive) exist but cannot be
        // read.
        QVERIFY(QFile::link(folder.filePath("elsewhere/settings.json"), path));
        QCOMPARE(quorvane::readSettingsFile(folder.path()).outcome,
                 SettingsRead::Outcome::kUnreadable);
    }

    // A file that exists but cannot be read is never written over in that run.
    void unreadableSettingsAreNeverReplaced() {
        QTemporaryDir folder;
        const QString path = folder.filePath("settings.json");
        QVERIFY(QFile::link(folder.filePath("elsewhere/settings.json"), path));
        {
            // The store is destroyed at the closing brace, before the checks look at the file.
            SettingsStore store(folder.path());
            QCOMPARE(QCoro::waitFor(store.load()).outcome, SettingsRead::Outcome::kUnreadable);
            QCoro::waitFor(store.save(kFreshInstall));
            QCoro::waitFor(store.save(kFreshInstall));
        }
        // After two saves, the link is still a link and no temporary file is left, so neither save
        // was written.
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
    }

    void unreadableByPermissionsIsNeverReplaced() {
        // Root ignores file permissions, which would make the file readable and the test
        // meaningless.
        if (::geteuid() == 0) QSKIP("root reads every file");
        QTemporaryDir folder;
        const QString path = folder.filePath("settings.json");
        writeFile(path, "{\"gameCorner\":1}");
        // Write-only permissions make the open fail while the file plainly exists.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        {
            SettingsStore store(folder.path());
            QCOMPARE(QCoro::waitFor(store.load()).outcome, SettingsRead::Outcome::kUnreadable);
            QCoro::waitFor(store.save(kFreshInstall));
        }
        // Read permission is restored only so that the test can confirm the original bytes are
        // untouched.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(readFile(path), QByteArray("{\"gameCorner\":1}"));
    }

    // A file that was read but is no settings object is kept beside the new one.
    void malformedSettingsAreKeptAsBadBeforeTheFirstWrite() {
        QTemporaryDir folder;
        const QString path = folder.filePath("settings.json");
        writeFile(path + ".bad", "older");
        writeFile(path, "{\"a\": oops");
        {
            SettingsStore store(folder.path());
            QCOMPARE(QCoro::waitFor(store.load()).outcome, SettingsRead::Outcome::kMalformed);
            // Loading alone does not set the file aside; the older .bad is still there.
            QCOMPARE(readFile(path + ".bad"), QByteArray("older"));
            QCoro::waitFor(store.save("{\"first\":1}"));
            QCoro::waitFor(store.save("{\"second\":2}"));
        }
        // The first save moved the malformed text to .bad; the second save did not set aside the
        // first save's file.
        QCOMPARE(readFile(path + ".bad"), QByteArray("{\"a\": oops"));
        QCOMPARE(readFile(path), QByteArray("{\"second\":2}"));
    }

    // Where the decimal mark is a comma, a C conversion reads "1.5" as 1: the file's fractions
    // must survive a load and a save all the same.
    void fractionsSurviveALocaleWithADecimalComma() {
        const sound::fixtures::CommaLocale locale;
        // Fails with kCommaLocaleMissing when the system lacks a locale that uses a decimal comma.
        QVERIFY2(locale.entered(), sound::fixtures::kCommaLocaleMissing);
        QTemporaryDir folder;
        const std::string stored = R"({"a":{"name":"A","gains":[1.5,-4.5,1.25,0,0,0,0,0,0,)"
                                   R"(-0.75],"preamp":-4.5,"width":1.25,"limiter":true},)"
                                   R"("gameOpacity":0.5,"profiles":[]})";
        writeFile(folder.filePath("settings.json"), QByteArray::fromStdString(stored));
        const SettingsRead read = quorvane::readSettingsFile(folder.path());
        QCOMPARE(read.outcome, SettingsRead::Outcome::kLoaded);
        StoredSettings settings;
        quorvane::applySettingsDocument(read.document, settings);
        QCOMPARE(settings.a.gains()[0], 1.5);
        QCOMPARE(settings.a.preamp(), -4.5);
        const std::string written = quorvane::encodeSettings(settings);
        // The written text must keep every fraction exactly as stored, not cut at the decimal
        // mark.
        QVERIFY2(written.find(R"("gains":[1.5,-4.5,1.25,0,0,0,0,0,0,-0.75],"preamp":-4.5,)"
                              R"("width":1.25)") != std::string::npos,
                 written.c_str());
        QVERIFY(written.find(R"("gameOpacity":0.5,)") != std::string::npos);
    }

    // Only a regular file of at most 1 MiB is read: a FIFO would block the reader (and every
    // save queued behind it) for good. Anything else counts as unreadable and is kept.
    void onlyARegularFileOfAtMostOneMebibyteIsRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::newRow("a FIFO") << "fifo" << int(SettingsRead::Outcome::kUnreadable);
        QTest::newRow("a folder") << "folder" << int(SettingsRead::Outcome::kUnreadable);
        QTest::newRow("one byte too large") << "large" << int(SettingsRead::Outcome::kUnreadable);
        QTest::newRow("exactly 1 MiB") << "limit" << int(SettingsRead::Outcome::kLoaded);
    }
    void onlyARegularFileOfAtMostOneMebibyteIsRead() {
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        QTemporaryDir folder;
        const QString path = folder.filePath("settings.json");
        // "{}" padded with spaces to the size wanted.
        const auto padded = [](qint64 size) {
            // "{}" followed by spaces is a valid object of exactly `size` bytes: 1048576 loads,
            // 1048577 does not.
            return "{}" + QByteArray(static_cast<qsizetype>(size - 2), ' ');
        };
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "folder") QVERIFY(QDir().mkdir(path));
        if (kind == "large") writeFile(path, padded(quorvane::kMaxSettingsBytes + 1));
        if (kind == "limit") writeFile(path, padded(quorvane::kMaxSettingsBytes));
        const QFileInfo before(path);
        {
            SettingsStore store(folder.path());
            QCOMPARE(int(QCoro::waitFor(store.load()).outcome), outcome);
            // For the file that loaded, this save replaces it; for the others, it must leave the
            // path as it was.
            QCoro::waitFor(store.save(kFreshInstall));
        }
        if (outcome == int(SettingsRead::Outcome::kLoaded)) {
            QCOMPARE(readFile(path), QByteArray(kFreshInstall));
            return;
        }
        // Kept as it was: the save did not replace it.
        const QFileInfo after(path);
        // Same kind and size, and no leftover temporary file, show that the save never touched the
        // path.
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
        if (kind == "fifo") {
            struct stat status;
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            // The FIFO is still a FIFO: it was neither opened in a blocking way nor replaced.
            QVERIFY(S_ISFIFO(status.st_mode));
        }
    }

    // Saves run in call order, however many are queued.
    void savesRunInCallOrder() {
        QTemporaryDir folder;
        SettingsStore store(folder.path());
        QCoro::waitFor(store.load());
        for (int i = 0; i < 50; ++i)
            store.save("{\"n\":" + std::to_string(i) + "}");
        store.waitForSteps();
        QCOMPARE(readFile(folder.filePath("settings.json")), QByteArray("{\"n\":49}"));
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
