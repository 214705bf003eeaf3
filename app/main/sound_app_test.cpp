#include "app/main/sound_app.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/src/account/sound_account.h"
#include "app/src/account_gate/account_gate.h"
#include "app/src/studio/studio_page.h"
#include "app/src/ui/rounded_image.h"
#include "app/testing/account_fixtures.h"
#include "app/testing/manual_timer_source.h"
#include "app/testing/scripted_host.h"

using quorvane::SoundApp;
using quorvane::StudioPage;
using quorvane::testing::ManualTimerSource;
using quorvane::testing::ScriptedHost;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(sound::Value)

namespace {

// The app with an account of its own in a temporary folder, signed in (the header with its
// window actions belongs to the page shown after sign-in) unless told otherwise. Its pages keep
// their settings in the same folder and run on timers that never fire.
struct SignedInApp {
    explicit SignedInApp(ScriptedHost& host, bool signIn = true)
        : app(host, {}, pageMaker(), nullptr,
              quorvane::testing::offlineAccount(host, folder.path(), timers)) {
        if (signIn) quorvane::testing::signInWithOwnPair(app.gate().account());
    }

    quorvane::PageMaker pageMaker() {
        return [this](sound::BinaryMessenger& messenger) {
            return new StudioPage(messenger,
                                  quorvane::StudioPageOptions{folder.path(), &timers, 0ms});
        };
    }

    QTemporaryDir folder;
    ManualTimerSource timers;
    SoundApp app;
};

// Where a child widget sits, in the frame's coordinates.
QRect frameGeometry(const QWidget* child, const QWidget* frame) {
    return {child->mapTo(frame, QPoint(0, 0)), child->size()};
}

QAbstractButton* trayButton(SoundApp& app) {
    return app.findChild<QAbstractButton*>(QStringLiteral("sendToTray"));
}

// Presses a button the way a user or an assistive technology does.
void press(QAbstractButton* button, const QString& way) {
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
        SignedInApp signedIn(host);
        SoundApp& app = signedIn.app;

        int controls = 0;
        for (QWidget* widget : app.findChildren<QWidget*>()) {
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
        QCOMPARE(trayButton(app)->toolTip(), tray->text(QAccessible::Name));
    }

    void outsideTextIsNeverReadAsMarkup() {
        ScriptedHost host;
        SignedInApp signedIn(host);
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
        ScriptedHost host(ScriptedHost::Delivery::kLaterTurn);
        if (reply == "null") host.answer("hideWindow", sound::Value());
        if (reply == "error") host.answerError("hideWindow", "sound", "No window");
        SignedInApp signedIn(host);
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
        QTest::newRow("shown again, no change")
            << "windowVisible" << sound::Value(true) << true << 0;
        QTest::newRow("not a bool") << "windowVisible" << sound::Value("false") << true << 0;
        QTest::newRow("another call") << "status" << sound::Value(false) << true << 0;
    }

    void windowShownFollowsTheHost() {
        QFETCH(QString, method);
        QFETCH(sound::Value, argument);
        QFETCH(bool, shown);
        QFETCH(int, changes);
        ScriptedHost host;
        SignedInApp signedIn(host);
        SoundApp& app = signedIn.app;
        QSignalSpy spy(&app, &SoundApp::windowShownChanged);

        const sound::MethodReply reply = host.callApp(method.toStdString(), argument);

        QCOMPARE(int(reply.kind), int(sound::MethodReply::Kind::kSuccess));
        QCOMPARE(reply.value, sound::Value());
        QCOMPARE(app.windowShown(), shown);
        QCOMPARE(spy.count(), changes);
    }

    void disposeEndsAllChannelTraffic() {
        ScriptedHost host(ScriptedHost::Delivery::kAtOnce);
        SignedInApp signedIn(host);
        SoundApp& app = signedIn.app;
        QPointer<QAbstractButton> tray = trayButton(app);
        QVERIFY(tray);
        app.dispose();

        // The page ended with the app (its controller's last calls), and the account with the
        // gate; nothing is sent afterwards.
        QVERIFY(!tray);
        QVERIFY(app.gate().account().disposed());
        const std::size_t callsAfter = host.calls().size();
        QTest::qWait(30);
        QCOMPARE(host.calls().size(), callsAfter);
        QVERIFY(!host.hasAppReceiver());
        const sound::MethodReply reply = host.callApp("windowVisible", false);
        QCOMPARE(int(reply.kind), int(sound::MethodReply::Kind::kNotImplemented));
        QVERIFY(app.windowShown());
    }

    void frameScreenshot() {
        ScriptedHost host;
        SignedInApp signedIn(host);
        SoundApp& app = signedIn.app;
        app.resize(1260, 865);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));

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

        const QImage frame = app.grab().toImage();
        QCOMPARE(frame.size(), QSize(1260, 865));
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        QVERIFY(frame.save(QStringLiteral(QV_SCREENSHOT_DIR "/frame.png")));
    }
};

QTEST_MAIN(SoundAppTest)
#include "sound_app_test.moc"
