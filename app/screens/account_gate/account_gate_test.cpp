// The sign-in gate through its widgets, with an account whose service cannot be reached and a
// scripted host: what the card shows in each state, its own checks (which never reach the
// service), the page shown while signed in, and signing out through the page's button. The flows
// that reach the service run against the development service in tests/account_service_test.cpp.

#include "app/screens/account_gate/account_gate.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/account/account_texts.h"
#include "app/account/sound_account.h"
#include "app/account/testing/account_fixtures.h"
#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/scripted_host.h"
#include "app/core/text.h"
#include "app/screens/account_gate/sign_out_button.h"
#include "app/studio/sound_studio.h"
#include "app/ui/theme.h"

using quorvane::AccountGate;
using quorvane::SignOutButton;
using quorvane::SoundAccount;
using quorvane::testing::ManualTimerSource;
using quorvane::testing::ScriptedHost;
namespace texts = quorvane::texts;

namespace {

using quorvane::text;

// The page a signed-in account gets here: the sign-out button and a studio controller, whose end
// tells the host to stop the sound.
QWidget* testPage(SoundAccount& account, ScriptedHost& host, const QString& folder) {
    // Builds a new, unparented page on each call. The SignOutButton and the studio are its
    // children, kept in no variable, so deleting the page ends both; that is how the sign-out test
    // sees the page go and the stop call arrive.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(new SignOutButton(account, page));
    column->addStretch(1);
    new quorvane::SoundStudio(host, folder, quorvane::eventLoopTimers(), page);
    return page;
}

// A gate on the scripted host with an offline account in a temporary folder.
struct Gate {
    // Holds the host by reference, so the host must outlive the Gate; every test declares the host
    // first, so it is destroyed last.
    explicit Gate(ScriptedHost& host) : host(host) {}

    // Kept apart from the constructor so a test can script the host or write into the folder
    // before the account is made, as the checking test does with its stored file.
    void open() {
        // A zero animation makes the brand mark start fully shown and lets showView switch views
        // without a fade, so the checks need no waiting. The page factory captures this, so the
        // Gate must not move while the gate lives.
        gate = std::make_unique<AccountGate>(
            host, quorvane::testing::offlineAccount(host, folder.path(), timers),
            [this](SoundAccount& account) { return testPage(account, this->host, folder.path()); },
            std::chrono::milliseconds(0));
        gate->resize(1260, 865);
        gate->show();
        QVERIFY(QTest::qWaitForWindowExposed(gate.get()));
    }

    template <typename T>
    T* find(const char* name) const {
        // Searches all descendants by object name, including the page's widgets once it is shown,
        // and yields null when nothing matches or the type differs.
        return gate->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QLineEdit* field(const char* name) const { return find<QLineEdit>(name); }
    // A hidden error label reads as an empty string, so tests can compare with QString() whatever
    // text the label last held.
    QString errorLine() const {
        QLabel* error = find<QLabel>("error");
        return error->isVisible() ? error->text() : QString();
    }
    // The main button is visible only while the form is the stacked widget's current view and the
    // card itself is shown.
    bool showsForm() const { return button("mainButton")->isVisible(); }

    void saveScreenshot(const QString& name) const {
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const QImage image = gate->grab().toImage();
        QCOMPARE(image.size(), QSize(1260, 865));
        QVERIFY(image.save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name + ".png"));
    }

    // Members are destroyed in reverse order, so the gate, declared last, goes before the timers
    // and the temporary folder it was built on.
    ScriptedHost& host;
    QTemporaryDir folder;
    ManualTimerSource timers;
    std::unique_ptr<AccountGate> gate;
};

}  // namespace

class AccountGateTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the test functions, so every widget and screenshot uses the application
    // theme. QTEST_MAIN has created a QApplication, so the cast succeeds.
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    void withoutAStoredSessionTheFormShowsAtOnceWithoutAMessage() {
        ScriptedHost host;
        Gate desk(host);
        desk.open();
        QVERIFY(!desk.gate->account().restoring());
        QVERIFY(desk.showsForm());
        QCOMPARE(desk.errorLine(), QString());
        QCOMPARE(desk.button("mainButton")->text(), text(texts::kGetCode));
        QVERIFY(!desk.gate->page());
        // The card reads right to left while the phone field stays left to right, so the digits
        // keep their order.
        QCOMPARE(desk.find<QWidget>("signInCard")->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(desk.field("phone")->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(desk.field("phone")->placeholderText(), QString("09123456789"));
        QVERIFY(host.calls().empty());
        desk.saveScreenshot("sign_in_phone");
    }

    void whileTheStoredSessionIsCheckedTheCheckingViewShows() {
        ScriptedHost host;
        // Held delivery keeps unprotectSession unanswered until releaseHeld, so the account stays
        // restoring while the checking view is inspected. The answer scripted next is an error.
        host.setDelivery("unprotectSession", ScriptedHost::Delivery::kHeld);
        host.answerError("unprotectSession", "sound", "Windows could not secure the session");
        Gate desk(host);
        // A file written into the folder before open is what makes the account start out restoring
        // instead of showing the form.
        QFile stored(desk.folder.path() + "/account.dpapi");
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write("sealed session");
        stored.close();
        desk.open();

        QVERIFY(desk.gate->account().restoring());
        // With the zero animation the progress bar is hidden, so only the checking text shows here
        // and in the screenshot.
        QVERIFY(desk.find<QLabel>("checking")->isVisible());
        QCOMPARE(desk.find<QLabel>("checking")->text(), text(texts::kChecking));
        QVERIFY(!desk.showsForm());
        desk.saveScreenshot("sign_in_checking");

        // Not unprotectable: the form with the restore message; the file stays.
        host.releaseHeld();
        // QTRY_VERIFY polls while running the event loop, which lets the released answer be
        // delivered before the check.
        QTRY_VERIFY(!desk.gate->account().restoring());
        QVERIFY(desk.showsForm());
        QCOMPARE(desk.errorLine(), text(texts::kRestoreFailed));
        QVERIFY(stored.exists());
    }

    void theCardsOwnChecksNeverReachTheService_data() {
        // Each row is input the card rejects on its own. phoneMode picks which fields are typed
        // into, and second is used only by the email rows.
        QTest::addColumn<bool>("phoneMode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        const QString number = text(texts::kEnterMobileNumber);
        const QString email = text(texts::kEnterEmailAndPassword);
        QTest::newRow("ten digits") << true << "9123456789"
                                    << "" << number;
        QTest::newRow("country prefix") << true << "+989123456789"
                                        << "" << number;
        QTest::newRow("dashes") << true << "0912-345-6789"
                                << "" << number;
        // Trace for the email rows: "player.example.com" fails submit's contains('@') check, and
        // "1234567" has size 7, below kMinPasswordLength of 8.
        QTest::newRow("no @") << false << "player.example.com"
                              << "long enough" << email;
        QTest::newRow("seven code units") << false << "player@example.com"
                                          << "1234567" << email;
    }

    void theCardsOwnChecksNeverReachTheService() {
        QFETCH(bool, phoneMode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        ScriptedHost host;
        Gate desk(host);
        desk.open();
        if (!phoneMode) QTest::mouseClick(desk.button("emailMode"), Qt::LeftButton);
        QCOMPARE(desk.gate->card().phoneMode(), phoneMode);
        // A card check only sets the card's local error and refreshes, so the account emits no
        // changed signal at all.
        QSignalSpy accountChanges(&desk.gate->account(), &SoundAccount::changed);

        if (phoneMode) {
            QTest::keyClicks(desk.field("phone"), first);
            QTest::keyClick(desk.field("phone"), Qt::Key_Return);
        } else {
            QTest::keyClicks(desk.field("email"), first);
            QTest::keyClicks(desk.field("password"), second);
            // Return is pressed in the password field because the card connects returnPressed for
            // the phone, code and password fields but not for the email field.
            QTest::keyClick(desk.field("password"), Qt::Key_Return);
        }
        QCOMPARE(desk.errorLine(), message);
        QCOMPARE(accountChanges.count(), 0);  // no sign-in step ran
        QVERIFY(!desk.gate->card().codeSent());
    }

    void aSignedInAccountShowsThePageAndSigningOutStopsTheSound() {
        ScriptedHost host;
        host.answer("stop", sound::Value());
        Gate desk(host);
        desk.open();
        // Email mode and an address are set before signing in, so the test can later check that
        // both survive sign-out.
        QTest::mouseClick(desk.button("emailMode"), Qt::LeftButton);
        QTest::keyClicks(desk.field("email"), "player@example.com");

        // Signs the account in directly, not through the card, so the form's text is left as
        // typed.
        QVERIFY(quorvane::testing::signInWithOwnPair(desk.gate->account()));
        QPointer<QWidget> page = desk.gate->page();
        QVERIFY(page && page->isVisible());
        QVERIFY(!desk.find<QWidget>("signInCard")->isVisible());
        auto* signOut = page->findChild<SignOutButton*>();
        QCOMPARE(signOut->toolTip(), text(texts::kSignOutTooltip));
        QCOMPARE(QAccessible::queryAccessibleInterface(signOut)->text(QAccessible::Name),
                 text(texts::kSignOutTooltip));

        // "بازگشت" changes nothing.
        signOut->click();
        // dialog() returns the dialog the click opened; a QPointer shows its deletion as null.
        QPointer<QDialog> dialog = signOut->dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(dialog->windowTitle(), text(texts::kSignOutTitle));
        QCOMPARE(dialog->findChild<QLabel*>("message")->text(), text(texts::kSignOutText));
        QCOMPARE(dialog->findChild<QPushButton*>("back")->text(), text(texts::kBack));
        QCOMPARE(dialog->findChild<QPushButton*>("confirm")->text(), text(texts::kSignOut));
        dialog->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/sign_out_dialog.png"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("back"), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(desk.gate->account().signedIn());
        QVERIFY(page);

        // "خروج": signed out, the form back in the mode last chosen with its text, the page's
        // controller told the host to stop.
        signOut->click();
        dialog = signOut->dialog();
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirm"), Qt::LeftButton);
        // Checked without polling: the account is signed out by the time the confirm click
        // returns, while the page's deletion and the stop call are polled for.
        QVERIFY(!desk.gate->account().signedIn());
        QVERIFY(desk.showsForm());
        QVERIFY(!desk.gate->card().phoneMode());
        QCOMPARE(desk.field("email")->text(), QString("player@example.com"));
        QTRY_VERIFY(!page);
        QTRY_COMPARE(host.callCount("stop"), 1);
        QVERIFY(!QFile::exists(desk.folder.path() + "/account.dpapi"));
    }

    void consentAfterThePageHasGoneDoesNothingMore() {
        ScriptedHost host;
        Gate desk(host);
        desk.open();
        QVERIFY(quorvane::testing::signInWithOwnPair(desk.gate->account()));
        auto* signOut = desk.gate->page()->findChild<SignOutButton*>();
        signOut->click();
        QPointer<QDialog> dialog = signOut->dialog();

        // The page leaves the screen (the session ended elsewhere) while the dialog is open.
        QCoro::waitFor(desk.gate->account().signOut());
        // Ending the session from outside removes the page, and the open dialog goes too.
        QTRY_VERIFY(!dialog);
        // Signing in again still works, which shows the dialog did nothing to the account after it
        // went.
        QVERIFY(quorvane::testing::signInWithOwnPair(desk.gate->account()));
        QVERIFY(desk.gate->account().signedIn());
    }

    void whileAStepRunsOnlyTheWebAccountLinkStaysEnabled() {
        ScriptedHost host;
        // Held protectSession keeps the Steam sign-in waiting on the host, so the account stays
        // busy for the checks below; openAccount is answered false.
        host.setDelivery("protectSession", ScriptedHost::Delivery::kHeld);
        host.answer("openAccount", false);
        Gate desk(host);
        desk.open();
        // Any SteamSignIn callable makes refresh show the Steam button, so its disabled state can
        // be checked; the test never clicks it.
        desk.gate->card().setSteamSignIn(
            []() -> QCoro::Task<std::optional<sound::ValueMap>> { co_return std::nullopt; });

        // A Steam pair being taken: the account is busy while the host seals the session.
        sound::ValueMap pair;
        pair.emplace(sound::Value("accessToken"),
                     quorvane::testing::accessTokenExpiringAt(4102444800).toStdString());
        pair.emplace(sound::Value("refreshToken"), sound::Value("r"));
        // The task is kept, not awaited yet, so the test can look at the card while the account is
        // busy.
        QCoro::Task<bool> taking = desk.gate->account().signInWithSteam(std::move(pair));
        QVERIFY(desk.gate->account().busy());
        QCOMPARE(desk.button("mainButton")->text(), text(texts::kConnecting));
        for (const char* name : {"mainButton", "steamButton", "phoneMode", "emailMode"})
            QVERIFY2(!desk.button(name)->isEnabled(), name);
        // refresh never touches the web account link's enabled state, so it stays usable while a
        // step runs.
        QVERIFY(desk.button("webAccount")->isEnabled());
        desk.saveScreenshot("sign_in_busy");

        QTest::mouseClick(desk.button("webAccount"), Qt::LeftButton);
        QTRY_COMPARE(host.callCount("openAccount"), 1);
        host.releaseHeld();
        // waitFor runs the event loop until the task finishes; it yields true once the released
        // sealing lets the sign-in complete.
        QVERIFY(QCoro::waitFor(taking));
        QVERIFY(desk.gate->page());
    }

    void everyControlIsNamedForAssistiveTechnology() {
        ScriptedHost host;
        Gate desk(host);
        desk.open();
        desk.gate->card().setSteamSignIn(
            []() -> QCoro::Task<std::optional<sound::ValueMap>> { co_return std::nullopt; });
        int controls = 0;
        // findChildren also returns hidden widgets, so the code field and the change-number link
        // count even while not shown; only the Tab focus bit filters.
        for (QWidget* widget : desk.gate->findChildren<QWidget*>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
            ++controls;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(widget->objectName()));
        }
        // Two segments, four fields, the main and Steam buttons and two links.
        QCOMPARE(controls, 10);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(desk.field("phone"))->text(QAccessible::Name),
            text(texts::kMobileNumber));
        QCOMPARE(desk.button("steamButton")->text(), text(texts::kSteamSignIn));
        QCOMPARE(desk.button("webAccount")->text(), text(texts::kWebAccount));
        QTest::mouseClick(desk.button("emailMode"), Qt::LeftButton);
        // Email mode has no code step, so the main button reads sign-in at once.
        QCOMPARE(desk.button("mainButton")->text(), text(texts::kSignIn));
        QCOMPARE(desk.field("password")->echoMode(), QLineEdit::Password);
        desk.saveScreenshot("sign_in_email");
    }
};

QTEST_MAIN(AccountGateTest)
#include "account_gate_test.moc"
