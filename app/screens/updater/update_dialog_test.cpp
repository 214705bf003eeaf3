/*
 * Qt Test cases for the update dialog and its header button, each built on a fresh StudioPage from
 * Rig. Rig's host answers calls at once, its timers are advanced by hand, and its updater points
 * at its own folders and a refusing local port. UpdaterProbe forces the updater into a state, so
 * the data-driven case checks texts, visibility and the badge for every state. Other cases cover
 * an unsupported copy, the updater's lifetime with the page, install held back during playback,
 * the switches, the version label, the header's order, zero-width non-joiners and screenshots.
 */
#include "app/screens/updater/update_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/persian_words.h"
#include "app/core/testing/scripted_host.h"
#include "app/core/text.h"
#include "app/screens/studio/app_header.h"
#include "app/screens/studio/studio_page.h"
#include "app/screens/updater/update_texts.h"
#include "app/studio/sound_studio.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/switch.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"
#include "app/updater/testing/updater_probe.h"
#include "channel/program_version.h"

using quorvane::SoundStudio;
using quorvane::StudioPage;
using quorvane::UpdateButton;
using quorvane::UpdateDialog;
using quorvane::UpdateState;
using quorvane::testing::ManualTimerSource;
using quorvane::testing::ScriptedHost;
using quorvane::testing::UpdaterProbe;
using namespace std::chrono_literals;

// Lets UpdateState serve as a QTest data column type.
Q_DECLARE_METATYPE(UpdateState)

namespace {

using quorvane::text;

// A page against a scripted host on a hand-driven clock, with its settings in a folder of its own
// and its program folder beside it: with the official installer's uninstaller in it (supported)
// or without. The feed's service is a closed local port, so a check fails at once and quietly.
struct Rig {
    // The settings live in a temporary folder, so no rig reads or changes another's settings.
    QTemporaryDir folder;
    QTemporaryDir program;
    ScriptedHost host{ScriptedHost::Delivery::kAtOnce};
    ManualTimerSource timers;
    std::unique_ptr<StudioPage> page;
    // Counts the calls to the install recorder that the rig supplies.
    int installRecords = 0;

    explicit Rig(bool supported) {
        // Every host method the page may call gets a canned answer, so no call is left waiting.
        host.answer("devices", sound::ValueList{});
        for (const char* method : {"settings", "start", "stop", "analysis", "hideWindow"})
            host.answer(method, sound::Value());
        host.answer("status", sound::ValueMap{{"active", true}, {"peak", 0.5}, {"reduction", 0.0}});
        if (supported) {
            // Opening the file for writing creates it empty, and it closes when uninstaller goes
            // out of scope.
            QFile uninstaller(program.filePath(QStringLiteral("unins000.exe")));
            if (!uninstaller.open(QIODevice::WriteOnly)) qFatal("no uninstaller");
        }
        StudioPage::Options options{folder.path(), &timers, 0ms};
        options.updater.programFolder = program.path();
        options.updater.service.base = QUrl(QStringLiteral("https://127.0.0.1:9"));
        page = std::make_unique<StudioPage>(host, std::move(options));
        // The recorder only counts, so the tests can assert when a record is made.
        page->setInstallRecorder([this](SoundStudio&) { ++installRecords; });
    }

    SoundStudio& studio() { return page->studio(); }
    quorvane::SoundUpdater& updater() { return page->updater(); }
    UpdateButton& button() { return *page->updateButton(); }
    UpdateDialog& open() {
        button().click();
        // Aborts at once, since a reference to a dialog that is not there cannot be returned.
        if (!button().dialog()) qFatal("the dialog did not open");
        return *button().dialog();
    }
};

}  // namespace

class UpdateDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // The qobject_cast relies on QTEST_MAIN having created a QApplication.
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    // What the dialog shows and offers in each state of a supported copy, and the header's dot.
    void stateShowsItsTextAndActions_data() {
        QTest::addColumn<UpdateState>("state");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("progressShown");
        QTest::addColumn<bool>("installShown");
        QTest::addColumn<bool>("checkShown");
        // Built from the same two constants that updateText joins around the version.
        const QString ready = text(quorvane::texts::kUpdateReadyBefore) + "1.3.0" +
                              text(quorvane::texts::kUpdateReadyAfter);
        QTest::newRow("idle") << UpdateState::idle << 0.0 << text(quorvane::texts::kUpdateIdle)
                              << false << false << true;
        QTest::newRow("checking") << UpdateState::checking << 0.0
                                  << text(quorvane::texts::kUpdateChecking) << false << false
                                  << false;
        // Checks floor rounding: 0.375 shows 37, not 38.
        QTest::newRow("downloading 37.5 %")
            << UpdateState::downloading << 0.375 << QString::fromUtf8("دریافت نسخهٔ 1.3.0 · 37٪")
            << true << false << false;
        // 0.9999 still shows 99, so nearly done never reads as 100.
        QTest::newRow("downloading 99.99 %")
            << UpdateState::downloading << 0.9999 << QString::fromUtf8("دریافت نسخهٔ 1.3.0 · 99٪")
            << true << false << false;
        // Progress is 1.0, but the bar stays hidden because the state is not downloading.
        QTest::newRow("ready") << UpdateState::ready << 1.0 << ready << false << true << false;
        QTest::newRow("installing")
            << UpdateState::installing << 1.0 << text(quorvane::texts::kUpdateInstalling) << false
            << false << false;
        QTest::newRow("current") << UpdateState::current << 0.0
                                 << text(quorvane::texts::kUpdateCurrent) << false << false << true;
        QTest::newRow("failed") << UpdateState::failed << 0.0
                                << text(quorvane::texts::kUpdateFailed) << false << false << true;
    }
    void stateShowsItsTextAndActions() {
        QFETCH(UpdateState, state);
        QFETCH(double, progress);
        QFETCH(QString, status);
        QFETCH(bool, progressShown);
        QFETCH(bool, installShown);
        QFETCH(bool, checkShown);
        Rig rig(true);
        UpdateDialog& dialog = rig.open();
        // The state is forced after the dialog opened, so every check below sees refresh driven by
        // the updater's change signal.
        UpdaterProbe::show(rig.updater(), state, progress, "1.3.0");

        QCOMPARE(dialog.statusLine()->text(), status);
        QVERIFY(dialog.statusLine()->isVisibleTo(&dialog));
        QVERIFY(!dialog.unsupportedLine()->isVisibleTo(&dialog));
        QVERIFY(dialog.autoUpdateSwitch()->isEnabled());
        QCOMPARE(dialog.progressBar()->isVisibleTo(&dialog), progressShown);
        if (progressShown)
            QCOMPARE(dialog.progressBar()->value(),
                     int(progress * dialog.progressBar()->maximum()));
        QCOMPARE(dialog.installButton()->isVisibleTo(&dialog), installShown);
        // Enabled because this rig never starts playback.
        QVERIFY(dialog.installButton()->isEnabled());
        QCOMPARE(dialog.checkButton()->isVisibleTo(&dialog), checkShown);
        QVERIFY(dialog.closeButton()->isVisibleTo(&dialog));
        QCOMPARE(rig.button().badgeShown(), state == UpdateState::ready);
    }

    // A copy the official installer did not install: no checks, the explanatory line instead of
    // the status line and the check button, the automatic switch disabled.
    void unsupportedCopyExplainsAndNeverChecks() {
        Rig rig(false);
        // Automatic updating is on and the page has shown for 15 s, yet the updater stays idle on
        // an unsupported copy.
        rig.studio().setAutoUpdate(true);
        rig.page->show();
        rig.timers.advance(15s);
        QCOMPARE(rig.updater().state(), UpdateState::idle);

        UpdateDialog& dialog = rig.open();
        QVERIFY(dialog.unsupportedLine()->isVisibleTo(&dialog));
        QCOMPARE(dialog.unsupportedLine()->text(), text(quorvane::texts::kUpdatesUnsupported));
        QVERIFY(!dialog.autoUpdateSwitch()->isEnabled());
        QVERIFY(dialog.shareUsageSwitch()->isEnabled());
        QVERIFY(!dialog.statusLine()->isVisibleTo(&dialog));
        QVERIFY(!dialog.checkButton()->isVisibleTo(&dialog));
        // Even a forced ready state leaves install hidden on an unsupported copy.
        UpdaterProbe::show(rig.updater(), UpdateState::ready, 1.0, "1.3.0");
        QVERIFY(!dialog.installButton()->isVisibleTo(&dialog));
    }

    // The page starts the updater when first shown (its first check 15 s later) and disposes it,
    // with its dialog closed, when it ends.
    void pageStartsAndDisposesTheUpdater() {
        Rig rig(true);
        rig.studio().setAutoUpdate(true);
        // The page has not been shown yet, so advancing time starts nothing.
        rig.timers.advance(15s);
        QCOMPARE(rig.updater().state(), UpdateState::idle);  // not shown yet: not started

        rig.page->show();
        rig.timers.advance(15s);
        QCOMPARE(rig.updater().state(), UpdateState::checking);
        // QTRY_COMPARE spins the event loop until the refused connection returns the updater to
        // idle.
        QTRY_COMPARE(rig.updater().state(), UpdateState::idle);  // the closed port, quietly

        QPointer<UpdateDialog> dialog = &rig.open();
        // Ending the page deletes the open dialog, which the QPointer reports as null.
        rig.page->end();
        QVERIFY(!dialog);
        QVERIFY(rig.updater().disposed());
    }

    // While audio plays, a ready update's install button stays but cannot be pressed.
    void installWaitsForSilence() {
        Rig rig(true);
        UpdateDialog& dialog = rig.open();
        UpdaterProbe::show(rig.updater(), UpdateState::ready, 1.0, "1.3.0");
        // QCoro::waitFor runs the play coroutine to completion before the checks.
        QCoro::waitFor(rig.studio().play(SoundStudio::PlayMode::kDemo));
        QVERIFY(rig.studio().active());
        QVERIFY(dialog.installButton()->isVisibleTo(&dialog));
        QVERIFY(!dialog.installButton()->isEnabled());
        QCoro::waitFor(rig.studio().stop());
        // No refresh call is made here; the studio's stateChanged signal re-enables the button.
        QVERIFY(dialog.installButton()->isEnabled());
    }

    // The switches change the controller's settings; statistics switched on record the install,
    // automatic updating switched on asks the updater to check.
    void switchesDriveTheController() {
        Rig rig(true);
        // Both settings start off, so each click below turns one on.
        rig.studio().setShareUsage(false);
        rig.studio().setAutoUpdate(false);
        UpdateDialog& dialog = rig.open();
        QVERIFY(!dialog.shareUsageSwitch()->isChecked());

        dialog.shareUsageSwitch()->click();
        QVERIFY(rig.studio().shareUsage());
        QVERIFY(dialog.shareUsageSwitch()->isChecked());
        // Exactly one record is made for switching sharing on.
        QCOMPARE(rig.installRecords, 1);
        dialog.shareUsageSwitch()->click();
        QVERIFY(!rig.studio().shareUsage());
        QCOMPARE(rig.installRecords, 1);  // switched off: nothing sent

        QVERIFY(!dialog.autoUpdateSwitch()->isChecked());
        dialog.autoUpdateSwitch()->click();
        QVERIFY(rig.studio().autoUpdate());
        // Checking right after the click shows the check began synchronously.
        QCOMPARE(rig.updater().state(), UpdateState::checking);  // preferenceChanged ran a check
        QTRY_COMPARE(rig.updater().state(), UpdateState::idle);
        dialog.autoUpdateSwitch()->click();
        QVERIFY(!rig.studio().autoUpdate());

        // A change made elsewhere shows at once.
        rig.studio().setShareUsage(true);
        // Shown through the dialog's connection to stateChanged, without touching the dialog.
        QVERIFY(dialog.shareUsageSwitch()->isChecked());
    }

    // The dialog names the version the program was built with (CMake's project version).
    void dialogShowsTheProgramsOwnVersion() {
        Rig rig(true);
        UpdateDialog& dialog = rig.open();
        auto* version =
            dialog.findChild<quorvane::PlainTextLabel*>(QStringLiteral("installedVersion"));
        QVERIFY(version != nullptr);
        // The expected prefix is written out rather than taken from the constant, so the
        // constant's exact text, spaces included, is checked too.
        QCOMPARE(version->text(), text("نسخهٔ نصب‌شده  ") +
                                      QString::fromLatin1(sound::kProgramVersion));
        // Confirms that the version string and its three numeric parts agree.
        QCOMPARE(QString::fromLatin1(sound::kProgramVersion),
                 QStringLiteral("%1.%2.%3")
                     .arg(sound::kProgramVersionNumbers[0])
                     .arg(sound::kProgramVersionNumbers[1])
                     .arg(sound::kProgramVersionNumbers[2]));
    }

    // The update button ends the header's row, after the window actions added later.
    void updateButtonEndsTheHeader() {
        Rig rig(true);
        // An action added after the page is built, to check that the update button still ends the
        // row.
        auto* other = new quorvane::IconButton(quorvane::Glyph::kSignOut, QStringLiteral("x"));
        rig.page->addWindowAction(other);
        auto* row = qobject_cast<QHBoxLayout*>(rig.page->header()->layout());
        // The last item in the row is the update button, and the added action is just before it.
        QCOMPARE(row->itemAt(row->count() - 1)->widget(), &rig.button());
        QCOMPARE(row->itemAt(row->count() - 2)->widget(), other);
        QCOMPARE(rig.button().toolTip(), text(quorvane::texts::kUpdateTitle));
        QCOMPARE(rig.button().accessibleName(), text(quorvane::texts::kUpdateTitle));
    }

    void textsKeepTheirZeroWidthNonJoiners() {
        // QV_UPDATE_TEXTS is a path macro naming the texts source, read raw so the check sees the
        // bytes as written.
        QFile table(QV_UPDATE_TEXTS);
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(table.readAll());
        // An empty result passes; otherwise the offending word becomes the failure message.
        const QString unjoined = quorvane::testing::firstUnjoinedWord(source);
        QVERIFY2(unjoined.isEmpty(), qPrintable(unjoined));
        // Spot-checks that two known words still carry U+200C.
        QVERIFY(source.contains(QString::fromUtf8("به\u200cروزرسانی")));
        QVERIFY(source.contains(QString::fromUtf8("نصب\u200cکنندهٔ")));
    }

    // Pictures for people to look at: the dialog in every state, on a copy that is not supported,
    // and the header with the ready dot.
    void screenshots() {
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const auto save = [](QWidget& widget, const QString& name) {
            // grab() renders the widget into a pixmap, which is saved as PNG under
            // QV_SCREENSHOT_DIR.
            QVERIFY(widget.grab().toImage().save(
                QStringLiteral(QV_SCREENSHOT_DIR "/update-%1.png").arg(name)));
        };
        const std::pair<UpdateState, const char*> states[] = {
            {UpdateState::idle, "idle"},
            {UpdateState::checking, "checking"},
            {UpdateState::downloading, "downloading"},
            {UpdateState::ready, "ready"},
            {UpdateState::installing, "installing"},
            {UpdateState::current, "current"},
            {UpdateState::failed, "failed"}};
        for (const auto& [state, name] : states) {
            // Each state gets a fresh rig, so no state carries over between pictures.
            Rig rig(true);
            rig.studio().setShareUsage(true);
            rig.studio().setAutoUpdate(true);
            rig.page->resize(1260, 865);
            rig.page->show();
            QVERIFY(QTest::qWaitForWindowExposed(rig.page.get()));
            UpdateDialog& dialog = rig.open();
            // Every state gets progress 0.375, but only the downloading picture shows the bar.
            UpdaterProbe::show(rig.updater(), state, 0.375, "1.3.0");
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Gives queued updates a moment to run before the grab.
            QTest::qWait(30);
            save(dialog, QString::fromUtf8(name));
            // The header is saved only in the ready state, the one that draws the badge.
            if (state == UpdateState::ready) save(*rig.page->header(), QStringLiteral("header"));
        }
        // The unsupported picture uses the updater's own state, with nothing forced.
        Rig rig(false);
        rig.page->show();
        UpdateDialog& dialog = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(30);
        save(dialog, QStringLiteral("unsupported"));
    }
};

// QTEST_MAIN supplies main() with the application object the widgets need.
QTEST_MAIN(UpdateDialogTest)
#include "update_dialog_test.moc"
