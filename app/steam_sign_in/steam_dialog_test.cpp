// The Steam sign-in dialog without a service: its browser step against the real loopback listener
// with a scripted browser, its failures, its account step's checks and its close. The service is a
// closed local port, so every request fails at once.

#include "app/steam_sign_in/steam_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include "app/core/text.h"
#include "app/steam_sign_in/steam_auth.h"
#include "app/steam_sign_in/steam_challenge.h"
#include "app/steam_sign_in/steam_texts.h"
#include "app/steam_sign_in/testing/loopback_browser.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

using namespace std::chrono_literals;
using quorvane::SteamAuthOptions;
using quorvane::SteamDialog;
using quorvane::testing::navigate;
namespace texts = quorvane::texts;

namespace {

const QByteArray kLinkCode(48, 'c');

using quorvane::text;

// What assistive technology reads as the control's name.
QString nameOf(QWidget* control) {
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
}

// A dialog whose browser only records the address it was sent to (or refuses to open).
struct Rig {
    QList<QUrl> opened;
    bool browserOpens = true;
    QPointer<SteamDialog> dialog;

    explicit Rig(std::chrono::milliseconds wait = 300s) {
        SteamAuthOptions options;
        options.endpoint.base = QUrl(QStringLiteral("https://127.0.0.1:9"));
        options.wait = wait;
        options.openBrowser = [this](const QUrl& url) {
            opened.append(url);
            return browserOpens;
        };
        dialog = new SteamDialog(std::move(options));
    }
    ~Rig() { delete dialog.data(); }

    // Waits until the browser step has sent the browser off; the listener's port.
    quint16 browserSent() {
        if (!QTest::qWaitFor([this] { return !opened.isEmpty(); })) qFatal("no browser");
        return dialog->listenerPort();
    }
    // Waits for the browser step to end.
    bool browserStepEnded() {
        return QTest::qWaitFor([this] { return !dialog || !dialog->busy(); });
    }
    // The browser step ended in the account step for a Steam account without one.
    void reachAccountStep() {
        const quint16 port = browserSent();
        if (navigate(port, "/steam?status=pending&code=" + kLinkCode).status != 200 ||
            !browserStepEnded() || !dialog->accountStep())
            qFatal("no account step");
    }
    bool shows(QWidget* widget) const { return widget->isVisibleTo(dialog); }
    QString errorLine() const {
        auto* line = dialog->findChild<quorvane::PlainTextLabel*>(QStringLiteral("steamError"));
        return line->isVisibleTo(dialog) ? line->text() : QString();
    }
    QProgressBar* progress() const {
        return dialog->findChild<QProgressBar*>(QStringLiteral("steamProgress"));
    }
};

bool portRefuses(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return !socket.waitForConnected(2000) &&
           socket.error() == QAbstractSocket::ConnectionRefusedError;
}

}  // namespace

class SteamDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    // The browser is sent to the service's login page with the listener's port and a challenge;
    // meanwhile the dialog shows the browser step with a running bar and only "بستن".
    void browserStepOpensTheLoginPage() {
        Rig rig;
        const quint16 port = rig.browserSent();
        QVERIFY(port != 0);
        const QUrl url = rig.opened.front();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), QStringLiteral("/auth/steam/login"));
        const QList<QPair<QString, QString>> query = QUrlQuery(url).queryItems();
        QCOMPARE(query.size(), 2);
        QCOMPARE(query[0].first, QStringLiteral("desktopPort"));
        QCOMPARE(query[0].second, QString::number(port));
        QCOMPARE(query[1].first, QStringLiteral("challenge"));
        QCOMPARE(query[1].second.size(), 64);
        QVERIFY(!query[1].second.contains(QRegularExpression(QStringLiteral("[^a-f0-9]"))));

        QCOMPARE(rig.dialog->windowTitle(), text(texts::kSteamTitle));
        QCOMPARE(rig.dialog->layoutDirection(), Qt::RightToLeft);
        QVERIFY(rig.dialog->busy());
        QVERIFY(rig.shows(rig.dialog->findChild<QWidget*>(QStringLiteral("browserStep"))));
        QVERIFY(rig.shows(rig.progress()));
        QCOMPARE(rig.progress()->maximum(), 0);  // indeterminate
        QVERIFY(!rig.shows(rig.dialog->mainButton()));
        QVERIFY(!rig.shows(rig.dialog->phoneField()));
        QVERIFY(rig.shows(rig.dialog->closeButton()));
        QCOMPARE(nameOf(rig.dialog->closeButton()), text(texts::kSteamClose));
    }

    // Each way the browser step fails leaves the message, only "بستن", and the port closed.
    void browserStepFailures_data() {
        QTest::addColumn<QByteArray>("returnTarget");  // empty: the browser never returns
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("message");
        QTest::newRow("browser not opened")
            << QByteArray() << false << text(texts::kBrowserNotOpened);
        QTest::newRow("no return in time") << QByteArray() << true << text(texts::kSteamTimedOut);
        QTest::newRow("Steam refused")
            << QByteArray("/steam?status=error") << true << text(texts::kSteamRefused);
        // The exchange cannot reach the service.
        QTest::newRow("service unreachable") << QByteArray("/steam?status=ok&code=" + kLinkCode)
                                             << true << text(texts::kSteamUnreachable);
    }
    void browserStepFailures() {
        QFETCH(QByteArray, returnTarget);
        QFETCH(bool, browserOpens);
        QFETCH(QString, message);
        Rig rig(300ms);
        rig.browserOpens = browserOpens;
        const quint16 port = rig.browserSent();
        if (!returnTarget.isEmpty()) QCOMPARE(navigate(port, returnTarget).status, 200);
        QVERIFY(rig.browserStepEnded());
        QCOMPARE(rig.errorLine(), message);
        QCOMPARE(rig.dialog->error(), std::optional<QString>(message));
        QVERIFY(!rig.dialog->accountStep());
        QVERIFY(!rig.shows(rig.progress()));
        QVERIFY(!rig.shows(rig.dialog->findChild<QWidget*>(QStringLiteral("browserStep"))));
        QVERIFY(!rig.shows(rig.dialog->mainButton()));
        QVERIFY(rig.shows(rig.dialog->closeButton()));
        QCOMPARE(rig.dialog->listenerPort(), quint16(0));
        QVERIFY(portRefuses(port));
    }

    // Closing during the browser step frees the port at once and hands back nothing.
    void closingDuringTheBrowserStep() {
        std::optional<QUrl> sent;
        SteamAuthOptions options;
        options.endpoint.base = QUrl(QStringLiteral("https://127.0.0.1:9"));
        options.openBrowser = [&sent](const QUrl& url) {
            sent = url;
            return true;
        };
        QWidget parent;
        QCoro::Task<std::optional<sound::ValueMap>> signIn =
            quorvane::showSteamAuth(&parent, std::move(options));
        QVERIFY(QTest::qWaitFor([&sent] { return sent.has_value(); }));
        auto* dialog = parent.findChild<SteamDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        const quint16 port = dialog->listenerPort();
        QPointer<SteamDialog> guard(dialog);

        dialog->closeButton()->click();
        QVERIFY(portRefuses(port));
        QVERIFY(!QCoro::waitFor(std::move(signIn)));
        QTRY_VERIFY(!guard);  // deleted once it closed
    }

    // The parent going first ends the sign-in with nothing.
    void parentGoingFirst() {
        bool sent = false;
        SteamAuthOptions options;
        options.endpoint.base = QUrl(QStringLiteral("https://127.0.0.1:9"));
        options.openBrowser = [&sent](const QUrl&) { return sent = true; };
        auto parent = std::make_unique<QWidget>();
        QCoro::Task<std::optional<sound::ValueMap>> signIn =
            quorvane::showSteamAuth(parent.get(), std::move(options));
        QVERIFY(QTest::qWaitFor([&sent] { return sent; }));
        parent.reset();
        QVERIFY(!QCoro::waitFor(std::move(signIn)));
    }

    // A pending return leads to the account step: the selector, the number, "ارسال کد تأیید".
    void pendingReturnShowsTheAccountStep() {
        Rig rig;
        rig.reachAccountStep();
        QVERIFY(!rig.dialog->busy());
        QVERIFY(!rig.dialog->error());
        QVERIFY(rig.shows(rig.dialog->createAccountSegment()));
        QVERIFY(rig.dialog->createAccountSegment()->isChecked());
        QVERIFY(!rig.dialog->haveAccountSegment()->isChecked());
        QVERIFY(rig.shows(rig.dialog->phoneField()));
        QCOMPARE(rig.dialog->phoneField()->accessibleName(), text(texts::kSteamMobileNumber));
        QCOMPARE(rig.dialog->phoneField()->layoutDirection(), Qt::LeftToRight);
        QVERIFY(!rig.dialog->phoneField()->isReadOnly());
        QVERIFY(!rig.shows(rig.dialog->codeField()));
        QVERIFY(!rig.shows(rig.dialog->changeNumberLink()));
        QVERIFY(!rig.shows(rig.progress()));
        QVERIFY(rig.shows(rig.dialog->mainButton()));
        QCOMPARE(nameOf(rig.dialog->mainButton()), text(texts::kSendConfirmationCode));
        QCOMPARE(rig.dialog->listenerPort(), quint16(0));

        rig.dialog->haveAccountSegment()->click();
        QVERIFY(rig.dialog->hasAccount());
        QVERIFY(rig.dialog->haveAccountSegment()->isChecked());
    }

    // The account step checks the number before asking the service; a request that cannot reach
    // it keeps the form as it was with the connection message.
    void accountStepChecksTheNumber() {
        Rig rig;
        rig.reachAccountStep();
        QLineEdit* phone = rig.dialog->phoneField();
        for (const char* typed : {"0912345678", "+989121234567", "0912 123 4567", ""}) {
            phone->setText(QString::fromUtf8(typed));
            QTest::keyClick(phone, Qt::Key_Return);
            QCOMPARE(rig.errorLine(), text(texts::kSteamEnterMobileNumber));
            QVERIFY(!rig.dialog->busy());
        }
        rig.dialog->createAccountSegment()->click();  // a new choice clears the message
        QVERIFY(!rig.dialog->error());

        phone->setText(QString::fromUtf8(" ۰۹۱۲۱۲۳۴۵۶۷ "));
        rig.dialog->mainButton()->click();
        QVERIFY(rig.dialog->busy());
        QVERIFY(!phone->isEnabled());
        QVERIFY(!rig.dialog->createAccountSegment()->isEnabled());
        QVERIFY(!rig.dialog->mainButton()->isEnabled());
        QVERIFY(rig.shows(rig.progress()));
        QVERIFY(QTest::qWaitFor([&rig] { return !rig.dialog->busy(); }));
        QCOMPARE(rig.errorLine(), text(texts::kSteamAccountUnreachable));
        QVERIFY(!rig.dialog->codeSentTo());
        QVERIFY(phone->isEnabled());
        QVERIFY(!phone->isReadOnly());
    }

    // Pictures for people to look at: the browser step, a failed one and the account step.
    void screenshots() {
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const auto save = [](SteamDialog& dialog, const char* name) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::qWait(30);
            QVERIFY(dialog.grab().toImage().save(
                QStringLiteral(QV_SCREENSHOT_DIR "/steam-%1.png").arg(QLatin1String(name))));
        };
        {
            Rig rig;
            rig.browserSent();
            save(*rig.dialog, "browser");
        }
        {
            Rig rig(50ms);
            rig.browserSent();
            QVERIFY(rig.browserStepEnded());
            save(*rig.dialog, "timed-out");
        }
        {
            Rig rig;
            rig.reachAccountStep();
            save(*rig.dialog, "account-create");
            rig.dialog->haveAccountSegment()->click();
            rig.dialog->phoneField()->setText(QStringLiteral("0912"));
            rig.dialog->mainButton()->click();
            save(*rig.dialog, "account-have-error");
        }
    }
};

QTEST_MAIN(SteamDialogTest)
#include "steam_dialog_test.moc"
