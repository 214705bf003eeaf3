// The updater against the development service over real HTTPS on loopback: the service signs its
// feed with the development update key (the build's key) and serves a stub installer that records
// how it was started. Hostile feeds and downloads come from the service's test switches.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/scripted_host.h"
#include "app/studio/sound_studio.h"
#include "app/updater/sound_updater.h"
#include "tools/dev-service/testing/dev_service_process.h"

using namespace std::chrono_literals;
using devservice::DevServiceProcess;
using quorvane::SoundUpdater;
using quorvane::UpdateState;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

const QString kInstallerPath = QStringLiteral("/desktop/QuorvaneSound-Setup-1.2.5.exe");

// One program run: a studio over a scripted host in a fresh data folder, an updater whose
// program folder may hold the uninstaller, and the stub's record file.
struct Run {
    explicit Run(DevServiceProcess& service, bool installed = true) {
        if (installed) QFile(program.path() + "/unins000.exe").open(QIODevice::WriteOnly);
        qputenv("QV_STUB_RECORD", QFile::encodeName(recordFile()));
        studio = std::make_unique<quorvane::SoundStudio>(host, data.path(), timers);
        QCoro::waitFor(studio->init());
        quorvane::UpdaterSettings settings;
        settings.service = {QUrl(service.origin()),
                            quorvane::serviceTlsConfiguration(service.caFile())};
        settings.programFolder = program.path();
        // Short bounds so the stalls end quickly; the rules are the same.
        settings.head = 1500ms;
        settings.feedIdle = 1500ms;
        settings.downloadIdle = 1500ms;
        settings.endProgram = [this](int code) { exitCode = code; };
        updater = std::make_unique<SoundUpdater>(*studio, settings, timers);
    }
    ~Run() {
        updater.reset();
        studio.reset();
    }

    QString recordFile() const { return program.path() + "/stub-record"; }
    // The verified-update-* folders left in the data folder.
    QStringList updateFolders() const {
        return QDir(data.path()).entryList({"verified-update-*"}, QDir::Dirs | QDir::Hidden);
    }
    UpdateState checkNow(bool manual = true) {
        QCoro::waitFor(updater->check(manual));
        return updater->state();
    }

    quorvane::testing::ScriptedHost host{quorvane::testing::ScriptedHost::Delivery::kAtOnce};
    QTemporaryDir data;
    QTemporaryDir program;
    quorvane::testing::ManualTimerSource timers;
    std::unique_ptr<quorvane::SoundStudio> studio;
    std::unique_ptr<SoundUpdater> updater;
    std::optional<int> exitCode;
};

}  // namespace

class UpdaterServiceTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<DevServiceProcess> service_;

    int requests(const QString& route) {
        return service_->state().value("requests").toObject().value(route).toInt();
    }
    void reset() {
        QVERIFY(service_->control("/dev/update", {{"reset", true}}));
        QVERIFY(service_->control("/dev/switch/clear", {}));
    }

  private slots:
    void initTestCase() {
        service_ = std::make_unique<DevServiceProcess>(
            QList<devservice::SeedAccount>{},
            QStringList{"--update-key", QV_UPDATE_SIGNING_KEY, "--update-installer",
                        QV_STUB_INSTALLER, "--update-version", "1.2.5"});
        QVERIFY2(service_->started(), qPrintable(service_->error()));
    }
    void init() { reset(); }

    void newerSignedUpdateDownloadsVerifiesAndStartsTheInstaller() {
        Run run(*service_);
        QCOMPARE(run.checkNow(), UpdateState::ready);
        QCOMPARE(run.updater->progress(), 1.0);
        QCOMPARE(QString::fromStdString(run.updater->manifest()->version), QString("1.2.5"));
        const QStringList folders = run.updateFolders();
        QCOMPARE(folders.size(), 1);
        const QString installer =
            run.data.path() + "/" + folders[0] + "/QuorvaneSound-Setup-1.2.5.exe";
        QVERIFY(QFile::exists(installer));
        QVERIFY(!QFile::exists(run.data.path() + "/" + folders[0] + "/setup.part"));

        QCoro::waitFor(run.updater->install());
        QCOMPARE(run.exitCode, std::optional<int>(0));
        QVERIFY(QFile::exists(run.data.path() + "/settings.json"));  // saved before the start
        // The stub runs on its own: its record comes when it comes.
        const auto recorded = [&run] {
            QFile record(run.recordFile());
            if (!record.open(QIODevice::ReadOnly)) return QStringList();
            return QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
        };
        QTRY_COMPARE(recorded(),
                     QStringList({QFileInfo(installer).absoluteFilePath(), "/VERYSILENT",
                                  "/SUPPRESSMSGBOXES", "/NORESTART", "/RESTARTSOUND=1"}));
    }

    void hostileFeedOrDownloadStartsNothingAndLeavesNoFolder_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QJsonObject>("body");
        const QString update = "/dev/update";
        const QString sw = "/dev/switch";
        const QString feed = "/desktop/sound-latest.json";
        const QString base = service_->origin() + "/desktop/QuorvaneSound-Setup-";
        const QString host = "https://localhost:" + service_->origin().section(':', 2);
        auto url = [](const QString& text) {
            return QJsonObject{{"override", QJsonObject{{"url", text}}}};
        };
        QTest::newRow("bad signature")
            << update
            << QJsonObject{{"override", QJsonObject{{"signature", QString(86, 'A') + "=="}}}};
        QTest::newRow("size changed")
            << update << QJsonObject{{"override", QJsonObject{{"size", 1}}}};
        QTest::newRow("digest changed")
            << update << QJsonObject{{"override", QJsonObject{{"sha256", QString(64, 'b')}}}};
        QTest::newRow("version changed")
            << update
            << QJsonObject{
                   {"override", QJsonObject{{"version", "1.2.6"}, {"url", base + "1.2.6.exe"}}}};
        QTest::newRow("other host")
            << update << url(host + "/desktop/QuorvaneSound-Setup-1.2.5.exe");
        QTest::newRow("other port")
            << update << url("https://127.0.0.1:1/desktop/QuorvaneSound-Setup-1.2.5.exe");
        QTest::newRow("plain scheme")
            << update << url(QString(base + "1.2.5.exe").replace("https:", "http:"));
        QTest::newRow("query") << update << url(base + "1.2.5.exe?x=1");
        QTest::newRow("fragment") << update << url(base + "1.2.5.exe#x");
        QTest::newRow("user information")
            << update << url(QString(base + "1.2.5.exe").replace("https://", "https://u:p@"));
        QTest::newRow("path naming another version") << update << url(base + "1.2.6.exe");
        QTest::newRow("feed redirect")
            << sw << QJsonObject{{"path", feed}, {"redirect", base + "1.2.5.exe"}};
        QTest::newRow("feed 301") << sw
                                  << QJsonObject{{"path", feed},
                                                 {"redirect", service_->origin() + feed},
                                                 {"redirectStatus", 301}};
        QTest::newRow("feed 204") << sw << QJsonObject{{"path", feed}, {"status", 204}};
        QTest::newRow("feed 500") << sw << QJsonObject{{"path", feed}, {"status", 500}};
        QTest::newRow("feed one byte over 32 KiB") << update << QJsonObject{{"feedPadding", 32769}};
        QTest::newRow("feed far over 32 KiB")
            << sw << QJsonObject{{"path", feed}, {"malformed", "oversized"}};
        QTest::newRow("feed truncated")
            << sw << QJsonObject{{"path", feed}, {"malformed", "truncated"}};
        QTest::newRow("feed not UTF-8") << sw << QJsonObject{{"path", feed}, {"malformed", "utf8"}};
        QTest::newRow("feed behind a byte-order mark")
            << sw << QJsonObject{{"path", feed}, {"malformed", "bom"}};
        QTest::newRow("feed stalls mid-body") << update << QJsonObject{{"feedStall", true}};
        QTest::newRow("feed head late") << sw << QJsonObject{{"path", feed}, {"delayMs", 4000}};
        QTest::newRow("download one byte short") << update << QJsonObject{{"installer", "short"}};
        QTest::newRow("download one byte long") << update << QJsonObject{{"installer", "long"}};
        QTest::newRow("download with other bytes")
            << update << QJsonObject{{"installer", "altered"}};
        QTest::newRow("download stalls") << update << QJsonObject{{"installer", "stall"}};
        QTest::newRow("download redirect")
            << sw << QJsonObject{{"path", kInstallerPath}, {"redirect", service_->origin() + feed}};
        QTest::newRow("download 204")
            << sw << QJsonObject{{"path", kInstallerPath}, {"status", 204}};
    }

    void hostileFeedOrDownloadStartsNothingAndLeavesNoFolder() {
        QFETCH(QString, control);
        QFETCH(QJsonObject, body);
        QVERIFY(service_->control(control, body));
        Run run(*service_);
        QCOMPARE(run.checkNow(), UpdateState::failed);
        QVERIFY(!run.updater->manifest());
        QCOMPARE(run.updateFolders(), QStringList());
        QCoro::waitFor(run.updater->install());
        QVERIFY(!run.exitCode);
        QVERIFY(!QFile::exists(run.recordFile()));
    }

    void sameOrOlderVersionIsCurrentWithoutDownload() {
        const int downloads = requests("GET " + kInstallerPath);
        for (const char* version : {"1.2.4", "1.0.9"}) {
            QVERIFY(service_->control("/dev/update", {{"version", version}}));
            Run run(*service_);
            QCOMPARE(run.checkNow(), UpdateState::current);
            QCOMPARE(run.checkNow(false), UpdateState::idle);  // background: no news is quiet
            QCOMPARE(run.updateFolders(), QStringList());
        }
        // A feed of exactly 32 KiB still reads.
        QVERIFY(service_->control("/dev/update", {{"version", "1.2.4"}, {"feedPadding", 32768}}));
        Run run(*service_);
        QCOMPARE(run.checkNow(), UpdateState::current);
        QCOMPARE(requests("GET " + kInstallerPath), downloads);
    }

    void backgroundCheckFailsQuietlyAndNeedsAutomaticUpdating() {
        Run run(*service_);
        const int feeds = requests("GET /desktop/sound-latest.json");
        run.studio->setAutoUpdate(false);
        QCOMPARE(run.checkNow(false), UpdateState::idle);
        QCOMPARE(requests("GET /desktop/sound-latest.json"), feeds);  // not even asked
        run.studio->setAutoUpdate(true);
        QVERIFY(service_->control("/dev/update", {{"feedBody", "{}"}}));
        QCOMPARE(run.checkNow(false), UpdateState::idle);
    }

    void copyWithoutUninstallerNeverChecks() {
        Run run(*service_, false);
        const int feeds = requests("GET /desktop/sound-latest.json");
        QVERIFY(!run.updater->supported());
        const std::size_t timers = run.timers.pendingIntervals().size();
        run.updater->start();
        QCOMPARE(run.timers.pendingIntervals().size(), timers);  // no check is scheduled
        QCOMPARE(run.checkNow(true), UpdateState::idle);
        QCOMPARE(requests("GET /desktop/sound-latest.json"), feeds);
    }

    void installerChangedWhileReadyIsRefused() {
        Run run(*service_);
        QCOMPARE(run.checkNow(), UpdateState::ready);
        const QString folder = run.data.path() + "/" + run.updateFolders().value(0);
        QFile file(folder + "/QuorvaneSound-Setup-1.2.5.exe");
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray first = file.read(1);
        file.seek(0);
        file.write(QByteArray(1, char(first[0] ^ 1)));
        file.close();
        QCoro::waitFor(run.updater->install());
        QCOMPARE(run.updater->state(), UpdateState::failed);
        QVERIFY(!run.exitCode);
        QVERIFY(!QDir(folder).exists());
        QVERIFY(!QFile::exists(run.recordFile()));
    }

    void staleFoldersGoAtStartAndTheHeldOneOnDisposal() {
        Run run(*service_);
        QDir(run.data.path()).mkdir("verified-update-old");
        QFile(run.data.path() + "/verified-update-old/setup.part").open(QIODevice::WriteOnly);
        QTemporaryDir outside;
        QFile(outside.path() + "/keep").open(QIODevice::WriteOnly);
        QFile::link(outside.path(), run.data.path() + "/verified-update-link");
        run.updater->start();
        QCOMPARE(run.updateFolders(), QStringList());
        QVERIFY(QFile::exists(outside.path() + "/keep"));  // the link was not followed
        QCOMPARE(run.checkNow(), UpdateState::ready);
        QCOMPARE(run.updateFolders().size(), 1);
        run.updater->dispose();
        QCOMPARE(run.updateFolders(), QStringList());
    }
};

QTEST_GUILESS_MAIN(UpdaterServiceTest)
#include "updater_service_test.moc"
