// The Steam sign-in against the development account service over real HTTPS on loopback, with a
// scripted browser: it loads the service's login page as the dialog sends it there, follows the
// page's link back to the dialog's loopback listener as a browser's navigation, and the dialog
// takes it from there.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "app/steam_sign_in/steam_auth.h"
#include "app/steam_sign_in/steam_dialog.h"
#include "app/steam_sign_in/steam_texts.h"
#include "app/steam_sign_in/testing/loopback_browser.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"
#include "channel/arguments.h"
#include "tools/dev-service/testing/dev_service_process.h"

using namespace std::chrono_literals;
using devservice::DevServiceProcess;
using quorvane::SteamAuthOptions;
using quorvane::SteamDialog;
namespace texts = quorvane::texts;

namespace {

const QString kLinkedSteamId = QStringLiteral("76561190000000111");
const QString kNewSteamId = QStringLiteral("76561190000000222");
const QString kMemberPhone = QStringLiteral("09120000001");  // has an account, no Steam account
const QString kNewPhone = QStringLiteral("09129999999");

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// What assistive technology reads as the control's name.
QString nameOf(QWidget* control) {
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
}

// One service with a player whose Steam account is linked and a member without one.
struct Desk {
    DevServiceProcess service{
        {{QStringLiteral("player"), QStringLiteral("player@quorvane.dev"),
          QStringLiteral("password1"), QString(), false, kLinkedSteamId},
         {QStringLiteral("member"), QString(), QString(), kMemberPhone, false, QString()}}};
    QList<QUrl> pagesLoaded;
    QList<int> returnStatuses;  // the listener's answers to the browser

    SteamAuthOptions options(std::chrono::milliseconds responseLimit = 12s) {
        SteamAuthOptions options;
        options.endpoint = {QUrl(service.origin()),
                            quorvane::serviceTlsConfiguration(service.caFile())};
        options.timeouts.response = responseLimit;
        options.openBrowser = [this](const QUrl& url) {
            QTimer::singleShot(0, [this, url] { browse(url); });
            return true;
        };
        return options;
    }

    // The browser: the login page, then its link back to the program.
    void browse(const QUrl& login) {
        pagesLoaded.append(login);
        const devservice::Exchange page =
            service.get(login.path() + QLatin1Char('?') + login.query(QUrl::FullyEncoded));
        static const QRegularExpression link(QStringLiteral("id=\"continue\" href=\"([^\"]+)\""));
        const QRegularExpressionMatch found = link.match(QString::fromUtf8(page.body));
        if (page.status != 200 || !found.hasMatch()) return;
        const QUrl back(found.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
        if (back.host() != QLatin1String("127.0.0.1")) return;
        returnStatuses.append(
            quorvane::testing::navigate(
                quint16(back.port()), (back.path() + '?' + back.query(QUrl::FullyEncoded)).toUtf8())
                .status);
    }

    bool signsInAs(const QString& steamId, const char* outcome = "ok") {
        return service.control(QStringLiteral("/dev/steam"),
                               {{"steamId", steamId}, {"outcome", QLatin1String(outcome)}});
    }
    int requests(const char* route) {
        return service.state().value("requests").toObject().value(QLatin1String(route)).toInt();
    }
    QString steamLink(const QString& steamId) {
        return service.state().value("steamLinks").toObject().value(steamId).toString();
    }
    // True when the access token of tokens is one the service takes.
    bool tokenWorks(const sound::ValueMap& tokens) {
        const QByteArray access =
            QByteArray::fromStdString(sound::argString(tokens, "accessToken", {}));
        return !sound::argString(tokens, "refreshToken", {}).empty() &&
               service.post(QStringLiteral("/sound/install"),
                            {{"installId", QString(32, QLatin1Char('a'))}, {"version", "1.2.4"}},
                            access)
                           .status /
                       100 ==
                   2;
    }
};

// A dialog opened the way the sign-in card opens it; its outcome lands in `result` (which
// outlives the run, since the dialog may close after the run has gone).
struct Run {
    using Outcome = std::optional<std::optional<sound::ValueMap>>;
    QWidget parent;
    std::shared_ptr<Outcome> result = std::make_shared<Outcome>();
    QPointer<SteamDialog> dialog;

    explicit Run(SteamAuthOptions options) {
        [](QWidget* parent, SteamAuthOptions options,
           std::shared_ptr<Outcome> result) -> QCoro::Task<> {
            *result = co_await quorvane::showSteamAuth(parent, std::move(options));
        }(&parent, std::move(options), result);
        dialog = parent.findChild<SteamDialog*>();
    }
    // The dialog goes with the run; its sign-in resumes on a later turn, which is let happen.
    ~Run() {
        delete dialog.data();
        if (!QTest::qWaitFor([this] { return result->has_value(); }))
            qWarning("a sign-in never ended");
    }
    bool ended() {
        return QTest::qWaitFor([this] { return result->has_value(); }, 20000);
    }
    bool idle() {
        return QTest::qWaitFor([this] { return !dialog || !dialog->busy(); }, 20000);
    }
    bool reachAccountStep() { return idle() && dialog && dialog->accountStep(); }
    // Types the number, or the code once one was sent, and presses the main button.
    bool submit(const QString& typed) {
        (dialog->codeSentTo() ? dialog->codeField() : dialog->phoneField())->setText(typed);
        dialog->mainButton()->click();
        return idle();
    }
    QString error() const { return dialog && dialog->error() ? *dialog->error() : QString(); }
};

}  // namespace

class SteamServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp)); }

    // A linked Steam account: the browser comes back with an exchange code and the dialog closes
    // with the pair the exchange answered.
    void linkedSteamAccountSignsIn() {
        Desk desk;
        QVERIFY2(desk.service.started(), qPrintable(desk.service.error()));
        QVERIFY(desk.signsInAs(kLinkedSteamId));
        Run run(desk.options());
        QVERIFY(run.ended());
        QVERIFY(**run.result);
        QCOMPARE(desk.returnStatuses, QList<int>{200});
        QCOMPARE(desk.requests("POST /auth/steam/exchange"), 1);
        QVERIFY(desk.tokenWorks(***run.result));
        QTRY_VERIFY(!run.dialog);
    }

    // Steam refusing ends the browser step with its message; nothing is exchanged.
    void steamRefusalIsShown() {
        Desk desk;
        QVERIFY(desk.service.started());
        QVERIFY(desk.signsInAs(kLinkedSteamId, "error"));
        Run run(desk.options());
        QVERIFY(run.idle());
        QCOMPARE(run.error(), text(texts::kSteamRefused));
        QVERIFY(!run.dialog->accountStep());
        QCOMPARE(desk.requests("POST /auth/steam/exchange"), 0);
        run.dialog->closeButton()->click();
        QVERIFY(run.ended());
        QVERIFY(!**run.result);
    }

    // A Steam account without an account makes a new one for a new number; the verifier never
    // leaves the program on this path.
    void pendingRegistersANewAccount() {
        Desk desk;
        QVERIFY(desk.service.started());
        QVERIFY(desk.signsInAs(kNewSteamId));
        Run run(desk.options());
        QVERIFY(run.reachAccountStep());
        QVERIFY(run.submit(QString::fromUtf8("۰۹۱۲۹۹۹۹۹۹۹")));
        QCOMPARE(run.dialog->codeSentTo(), std::optional<QString>(kNewPhone));
        QVERIFY(run.dialog->phoneField()->isReadOnly());
        QVERIFY(run.dialog->codeField()->isVisibleTo(run.dialog));
        QCOMPARE(nameOf(run.dialog->mainButton()), text(texts::kRegisterAndSignIn));
        QVERIFY(run.submit(QStringLiteral("123")));
        QCOMPARE(run.error(), text(texts::kSteamEnterSmsCode));

        QVERIFY(run.submit(desk.service.codeFor(kNewPhone)));
        QVERIFY(run.ended());
        QVERIFY(**run.result);
        QVERIFY(desk.tokenWorks(***run.result));
        QVERIFY(!desk.steamLink(kNewSteamId).isEmpty());
        QVERIFY(desk.steamLink(kNewSteamId) != QLatin1String("member"));
        QCOMPARE(desk.requests("POST /auth/steam/exchange"), 0);
    }

    // Registering a number that has an account says so; "حساب دارم" with a new code then links
    // the Steam account to that account.
    void registeredNumberLinksInstead() {
        Desk desk;
        QVERIFY(desk.service.started());
        QVERIFY(desk.signsInAs(kNewSteamId));
        Run run(desk.options());
        QVERIFY(run.reachAccountStep());
        QVERIFY(run.submit(kMemberPhone));
        QVERIFY(run.submit(desk.service.codeFor(kMemberPhone)));
        QCOMPARE(run.error(), text(texts::kNumberRegistered));
        QVERIFY(run.dialog->codeSentTo());  // the form stays as it was

        run.dialog->haveAccountSegment()->click();
        QVERIFY(!run.dialog->error());
        QCOMPARE(nameOf(run.dialog->mainButton()), text(texts::kLinkAndSignIn));
        run.dialog->changeNumberLink()->click();
        QVERIFY(!run.dialog->codeSentTo());
        QVERIFY(run.dialog->codeField()->text().isEmpty());
        QCOMPARE(run.dialog->phoneField()->text(), kMemberPhone);
        QVERIFY(run.submit(kMemberPhone));
        QVERIFY(run.submit(desk.service.codeFor(kMemberPhone)));
        QVERIFY(run.ended());
        QVERIFY(**run.result);
        QVERIFY(desk.tokenWorks(***run.result));
        QCOMPARE(desk.steamLink(kNewSteamId), QStringLiteral("member"));
        QCOMPARE(desk.requests("POST /auth/steam/exchange"), 0);
    }

    // The service's refusals in the account step, by status and chosen segment.
    void accountStepStatusMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<QString>("message");
        QTest::newRow("400") << 400 << false << text(texts::kSteamDetailsRefused);
        QTest::newRow("401") << 401 << true << text(texts::kSteamDetailsRefused);
        QTest::newRow("403") << 403 << false << text(texts::kSteamDetailsRefused);
        QTest::newRow("409 creating") << 409 << false << text(texts::kNumberRegistered);
        QTest::newRow("409 linking") << 409 << true << text(texts::kAlreadyLinked);
        QTest::newRow("429") << 429 << false << text(texts::kTooManyAttempts);
        QTest::newRow("500") << 500 << true << text(texts::kSteamServiceFailed);
    }
    void accountStepStatusMessages() {
        QFETCH(int, status);
        QFETCH(bool, hasAccount);
        QFETCH(QString, message);
        Desk desk;
        QVERIFY(desk.service.started());
        QVERIFY(desk.signsInAs(kNewSteamId));
        Run run(desk.options());
        QVERIFY(run.reachAccountStep());
        if (hasAccount) run.dialog->haveAccountSegment()->click();
        QVERIFY(desk.service.control(QStringLiteral("/dev/switch"),
                                     {{"path", "/auth/otp/request"}, {"status", status}}));
        QVERIFY(run.submit(kNewPhone));
        QCOMPARE(run.error(), message);
        QVERIFY(!run.dialog->codeSentTo());
    }

    // The exchange's refusals and an exchange that runs out of time end the browser step with the
    // service's message, not the browser's.
    void exchangeFailures_data() {
        QTest::addColumn<QJsonObject>("testSwitch");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << QJsonObject{{"status", 401}} << text(texts::kSteamDetailsRefused);
        QTest::newRow("403") << QJsonObject{{"status", 403}} << text(texts::kSteamDetailsRefused);
        QTest::newRow("500") << QJsonObject{{"status", 500}} << text(texts::kSteamServiceFailed);
        QTest::newRow("time-out") << QJsonObject{{"delayMs", 3000}}
                                  << text(texts::kSteamServiceFailed);
    }
    void exchangeFailures() {
        QFETCH(QJsonObject, testSwitch);
        QFETCH(QString, message);
        Desk desk;
        QVERIFY(desk.service.started());
        QVERIFY(desk.signsInAs(kLinkedSteamId));
        testSwitch.insert("path", "/auth/steam/exchange");
        QVERIFY(desk.service.control(QStringLiteral("/dev/switch"), testSwitch));
        Run run(desk.options(1s));
        QVERIFY(run.idle());
        QCOMPARE(run.error(), message);
        QVERIFY(!run.dialog->accountStep());
        QCOMPARE(run.dialog->listenerPort(), quint16(0));
    }

    // Pictures of the account step with a code sent, in each segment, and with a refusal.
    void screenshots() {
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const auto save = [](SteamDialog& dialog, const char* name) {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::qWait(30);
            QVERIFY(dialog.grab().toImage().save(
                QStringLiteral(QV_SCREENSHOT_DIR "/steam-%1.png").arg(QLatin1String(name))));
        };
        Desk desk;
        QVERIFY(desk.service.started());
        QVERIFY(desk.signsInAs(kNewSteamId));
        Run run(desk.options());
        QVERIFY(run.reachAccountStep());
        QVERIFY(run.submit(kMemberPhone));
        save(*run.dialog, "code-sent-create");
        run.dialog->haveAccountSegment()->click();
        run.dialog->codeField()->setText(QStringLiteral("12345"));
        save(*run.dialog, "code-sent-have");
        run.dialog->createAccountSegment()->click();
        QVERIFY(run.submit(QStringLiteral("00000")));
        QCOMPARE(run.error(), text(texts::kSteamDetailsRefused));
        save(*run.dialog, "code-sent-refused");
    }
};

QTEST_MAIN(SteamServiceTest)
#include "steam_service_test.moc"
