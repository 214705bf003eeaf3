/*
 * Tests SoundApp end to end against a ScriptedHost. Each test builds an App fixture whose pages
 * keep their settings in a temporary folder and use a ManualTimerSource. Its account is offline
 * and, by default, signed in, so the studio page is showing. The tests cover accessible names and
 * plain-text labels, and the tray button's hideWindow call across four ways of pressing and three
 * kinds of reply. They also cover how the host's windowVisible call drives windowShown, that
 * dispose cuts the channel both ways, installation recording, and a rendered frame saved as a
 * screenshot.
 */
#include "app/main/sound_app.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/account/sound_account.h"
#include "app/account/testing/account_fixtures.h"
#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/scripted_host.h"
#include "app/screens/account_gate/account_gate.h"
#include "app/screens/studio/studio_page.h"
#include "app/ui/rounded_image.h"
#include "app/ui/theme.h"

using quorvane::SoundApp;
using quorvane::StudioPage;
using quorvane::testing::ManualTimerSource;
using quorvane::testing::ScriptedHost;
using namespace std::chrono_literals;

// Lets sound::Value serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(sound::Value)

namespace {

// Where a child widget sits, in the frame's coordinates.
QRect frameGeometry(const QWidget* child, const QWidget* frame) {
    return {child->mapTo(frame, QPoint(0, 0)), child->size()};
}

// Makes pages with their settings in a folder of their own and timers that never fire.
struct PageMaker {
    // folder and timers are members, so the lambda from maker() captures this; the struct must
    // outlive every page it makes, which App ensures by declaring pages before app.
    QTemporaryDir folder;
    ManualTimerSource timers;

    quorvane::PageMaker maker() {
        return [this](sound::BinaryMessenger& messenger) {
            return new StudioPage(messenger,
                                  quorvane::StudioPageOptions{folder.path(), &timers, 0ms});
        };
    }
};

// The app with studio pages and an account of their own, signed in (the studio page shows only
// while it is) unless told otherwise.
struct App {
    // The initializer list uses pages, accountFolder and accountTimers, which works only because
    // those members are declared above app and so are built first.
    explicit App(ScriptedHost& host, bool signIn = true)
        : app(host, {}, pages.maker(), nullptr,
              quorvane::testing::offlineAccount(host, accountFolder.path(), accountTimers)) {
        if (signIn) quorvane::testing::signInWithOwnPair(app.gate().account());
    }

    PageMaker pages;
    QTemporaryDir accountFolder;
    ManualTimerSource accountTimers;
    SoundApp app;
};

// Finds the button by object name, so it is null whenever no studio page exists, as after dispose.
QAbstractButton* trayButton(SoundApp& app) {
    return app.findChild<QAbstractButton*>(QStringLiteral("sendToTray"));
}

// Presses a button the way a user or an assistive technology does.
void press(QAbstractButton* button, const QString& way) {
    // way is one of mouse, accessibility, space or enter; any other value falls through to a
    // Return key press.
    if (way == "mouse") {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (way == "accessibility") {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        button->setFocus();
        QTest::keyClick(button, way == "space" ? Qt::Key_Space : Qt::Key_Return);
    }
}

}  // namespace

class SoundAppTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    void everyControlIsNamedForAssistiveTechnology() {
        ScriptedHost host;
        App signedIn(host);
        SoundApp& app = signedIn.app;

        int controls = 0;
        for (QWidget* widget : app.findChildren<QWidget*>()) {
            // Only widgets reachable with Tab count as controls; the count check below makes sure
            // the search found at least one.
            if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
            ++controls;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(widget->objectName() + " " + widget->metaObject()->className()));
        }
        QVERIFY(controls >= 1);

        QAccessibleInterface* tray = QAccessible::queryAccessibleInterface(trayButton(app));
        QCOMPARE(tray->role(), QAccessible::Button);
        QCOMPARE(tray->text(QAccessible::Name), QStringLiteral("فرستادن به سینی ویندوز"));
        // The tooltip must show the same text that assistive technology reads.
        QCOMPARE(trayButton(app)->toolTip(), tray->text(QAccessible::Name));
    }

    void outsideTextIsNeverReadAsMarkup() {
        ScriptedHost host;
        App signedIn(host);
        SoundApp& app = signedIn.app;
        for (QLabel* label : app.findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void trayButtonSendsOneHideWindowAndIgnoresItsFailure_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("reply");
        QTest::newRow("mouse, answered") << "mouse"
                                         << "null";
        QTest::newRow("accessibility, error") << "accessibility"
                                              << "error";
        QTest::newRow("space, not implemented") << "space"
                                                << "none";
        QTest::newRow("enter, error") << "enter"
                                      << "error";
    }

    void trayButtonSendsOneHideWindowAndIgnoresItsFailure() {
        QFETCH(QString, way);
        QFETCH(QString, reply);
        // Replies come on a later event-loop turn, as with the desktop messenger, so the error or
        // not-implemented reply lands after the press has returned.
        ScriptedHost host(ScriptedHost::Delivery::kLaterTurn);
        // For the none row nothing is scripted, so send answers not-implemented.
        if (reply == "null") host.answer("hideWindow", sound::Value());
        if (reply == "error") host.answerError("hideWindow", "sound", "No window");
        App signedIn(host);
        SoundApp& app = signedIn.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));

        press(trayButton(app), way);
        QTRY_COMPARE(host.callCount("hideWindow"), 1);
        for (const sound::MethodCall& call : host.calls())
            if (call.method == "hideWindow") QCOMPARE(call.arguments, sound::Value());

        // The failed reply left nothing behind: the next press sends the next call.
        QTest::qWait(1);
        press(trayButton(app), way);
        QTRY_COMPARE(host.callCount("hideWindow"), 2);
    }

    void windowShownFollowsTheHost_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<sound::Value>("argument");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("changes");
        QTest::newRow("hidden") << "windowVisible" << sound::Value(false) << false << 1;
        // windowShown starts true, so reporting true again changes nothing and emits no signal.
        QTest::newRow("shown again, no change")
            << "windowVisible" << sound::Value(true) << true << 0;
        // A string argument and a different method both leave windowShown at true with no signal,
        // yet each still gets a success reply with a null value, as checked below.
        QTest::newRow("not a bool") << "windowVisible" << sound::Value("false") << true << 0;
        QTest::newRow("another call") << "status" << sound::Value(false) << true << 0;
    }

    void windowShownFollowsTheHost() {
        QFETCH(QString, method);
        QFETCH(sound::Value, argument);
        QFETCH(bool, shown);
        QFETCH(int, changes);
        ScriptedHost host;
        App signedIn(host);
        SoundApp& app = signedIn.app;
        QSignalSpy spy(&app, &SoundApp::windowShownChanged);

        const sound::MethodReply reply = host.callApp(method.toStdString(), argument);

        QCOMPARE(int(reply.kind), int(sound::MethodReply::Kind::kSuccess));
        QCOMPARE(reply.value, sound::Value());
        QCOMPARE(app.windowShown(), shown);
        QCOMPARE(spy.count(), changes);
    }

    void disposeEndsAllChannelTraffic() {
        // Replies arrive at once, so any hideWindow call sent while disposing would show in the
        // count without waiting.
        ScriptedHost host(ScriptedHost::Delivery::kAtOnce);
        App signedIn(host);
        SoundApp& app = signedIn.app;
        QPointer<QAbstractButton> tray = trayButton(app);
        QVERIFY(tray);
        app.dispose();

        // The page ended with the app, and the account with the gate.
        QVERIFY(!tray);
        QVERIFY(app.gate().account().disposed());
        QCOMPARE(host.callCount("hideWindow"), 0);
        QVERIFY(!host.hasAppReceiver());
        const sound::MethodReply reply = host.callApp("windowVisible", false);
        QCOMPARE(int(reply.kind), int(sound::MethodReply::Kind::kNotImplemented));
        // The host's call after dispose reaches no receiver, so windowShown keeps its starting
        // value.
        QVERIFY(app.windowShown());
    }

    void theStudioPageHasTheInstallationRecordedOnceItsControllerHasLoaded() {
        ScriptedHost host;
        // Starts signed out, so the settings file exists before the first page is made.
        App signedIn(host, false);
        QFile settings(signedIn.pages.folder.path() + "/settings.json");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"shareUsage":true})");
        settings.close();

        // Signing in builds the page, and the record waits for the page's loaded signal, hence the
        // QTRY below.
        QVERIFY(quorvane::testing::signInWithOwnPair(signedIn.app.gate().account()));
        // The record itself cannot reach a service here; the id it sends is made first.
        QTRY_VERIFY(QFile::exists(signedIn.accountFolder.path() + "/install-id"));
    }

    void frameScreenshot() {
        ScriptedHost host;
        App signedIn(host, false);
        SoundApp& app = signedIn.app;
        // The same size is checked against the grabbed image further down.
        app.resize(1260, 865);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // Signed in from the card, which had the focus: the page's first button does not get it.
        QVERIFY(QApplication::focusWidget());
        QVERIFY(quorvane::testing::signInWithOwnPair(app.gate().account()));
        QVERIFY(!trayButton(app)->hasFocus());
        QVERIFY(app.findChild<QAbstractButton*>(QStringLiteral("signOut")));

        auto* title = app.findChild<QLabel*>(QStringLiteral("title"));
        QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Vazirmatn"));
        QCOMPARE(QFontInfo(title->font()).weight(), int(QFont::Black));
        QVERIFY(app.findChild<quorvane::RoundedImage*>(QStringLiteral("logo"))->hasImage());
        // Nothing in the header is squeezed: the title has its full width and the tray button
        // sits after it, inside the window.
        QVERIFY(title->width() >= title->sizeHint().width());
        const QRect tray = frameGeometry(trayButton(app), &app);
        QVERIFY(frameGeometry(title, &app).right() < tray.left());
        QVERIFY(app.rect().contains(tray));

        // The page as the window first shows it: its pending layout runs before the first paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QImage frame = app.grab().toImage();
        QCOMPARE(frame.size(), QSize(1260, 865));
        // QV_SCREENSHOT_DIR is a string-literal macro, joined with the file name at compile time;
        // mkpath creates the folder when absent.
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        QVERIFY(frame.save(QStringLiteral(QV_SCREENSHOT_DIR "/frame.png")));
    }
};

// Makes a main that creates a QApplication, which the qApp cast in initTestCase relies on.
QTEST_MAIN(SoundAppTest)
#include "sound_app_test.moc"
