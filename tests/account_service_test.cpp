// The account session and the sign-in gate against the development account service over real
// HTTPS on loopback, with the host's real session protection (the Secret Service of the test's
// D-Bus session) behind "protectSession" and "unprotectSession", over the desktop program's
// two-ended messenger. The renewal timer runs on a hand-driven clock; the network is real.

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app/account/account_texts.h"
#include "app/account/account_tokens.h"
#include "app/account/sound_account.h"
#include "app/core/testing/manual_timer_source.h"
#include "app/screens/account_gate/account_gate.h"
#include "app/screens/account_gate/sign_out_button.h"
#include "app/studio/sound_studio.h"
#include "app/ui/theme.h"
#include "channel/event_loop_messenger.h"
#include "channel/program_version.h"
#include "host/controller/sound_controller.h"
#include "host/platform/fake/fake_audio_system.h"
#include "host/platform/session_protection.h"
#include "tools/dev-service/testing/dev_service_process.h"

using namespace std::chrono_literals;
using devservice::DevServiceProcess;
using quorvane::SignInDetails;
using quorvane::SoundAccount;
using quorvane::testing::ManualTimerSource;
namespace texts = quorvane::texts;

namespace {

// The phone number used for code sign-in; the dev service's codeFor(kPhone) returns the code it
// issued to it.
const QString kPhone = QStringLiteral("09121234567");
// The version the install record carries: the program's own.
const QString kVersion = QString::fromLatin1(sound::kProgramVersion);
// The e-mail of the usable account Desk seeds, so password sign-in with kPassword succeeds.
const QString kEmail = QStringLiteral("player@quorvane.dev");
const QString kPassword = QStringLiteral("  spaced password  ");  // sent as typed

// Turns the UTF-8 message constants into QString, for comparison with what the account and the
// widgets show.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Types text as key presses carrying it, which also works for letters beyond ASCII.
void typeText(QWidget* widget, const QString& typed) {
    // Each character is sent as its own press and release with Qt::Key_unknown, so the widget
    // takes the text from the event rather than from a key code.
    for (const QChar c : typed) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool environmentIs(const char* name, const char* value) {
    // An unset variable reads as empty, so this matches only when the variable holds exactly
    // `value`.
    return qEnvironmentVariable(name) == QLatin1String(value);
}

// True when posting ends in a ServiceFailure (QCoro::waitFor cannot carry an exception out).
QCoro::Task<bool> failsToReachTheService(quorvane::ServiceClient& client, QString path,
                                         sound::ValueMap body) {
    // Only a ServiceFailure counts as a failure to reach the service. A post that succeeds gives
    // false, and any other exception leaves the task.
    try {
        QCoro::Task<sound::ValueMap> request = client.post(path, std::move(body));
        co_await request;
    } catch (const quorvane::ServiceFailure&) {
        co_return true;
    }
    co_return false;
}

// The platform's session protection, whose sealing the test can make fail (a keyring that
// stopped answering).
class SwitchableProtection final : public sound::platform::SessionProtection {
  public:
    // The flag is shared so the test can turn on sealing failure after the host and its session
    // worker have been built.
    explicit SwitchableProtection(std::shared_ptr<bool> failing)
        : failing_(std::move(failing)), real_(sound::platform::createSessionProtection()) {}
    sound::HResult protect(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& blob,
                           std::stop_token stop) override {
        // Only sealing can be made to fail. Unsealing always goes to the real protection, so a
        // session stored earlier can still be read.
        return *failing_ ? sound::kFail : real_->protect(bytes, blob, std::move(stop));
    }
    sound::HResult unprotect(std::span<const std::uint8_t> blob, std::vector<std::uint8_t>& bytes,
                             std::stop_token stop) override {
        return real_->unprotect(blob, bytes, std::move(stop));
    }

  private:
    std::shared_ptr<bool> failing_;
    std::unique_ptr<sound::platform::SessionProtection> real_;
};

// The host half as the program makes it: the controller with the platform's session protection.
struct Host {
    // Shared with the SwitchableProtection inside the controller's session worker, so setting it
    // affects the live host.
    std::shared_ptr<bool> protectionFails = std::make_shared<bool>(false);
    QObject turns;  // posted turns die with it
    // As the program's: any thread may post (the session worker answers through it).
    sound::PostTask post = [this](std::function<void()> task) {
        // A queued invocation on `turns` runs the task on the thread that owns it, the test's main
        // thread, on a later event-loop turn.
        QMetaObject::invokeMethod(&turns, std::move(task), Qt::QueuedConnection);
    };
    // Members are built in declaration order, so post and messenger exist before the controller
    // that uses them and are destroyed after it.
    sound::EventLoopMessenger messenger{post};
    sound::SoundController controller{messenger.hostEnd(),
                                      std::make_unique<sound::platform::FakeAudioSystem>(),
                                      {},
                                      sound::platform::kNoWindow,
                                      desktop(post, protectionFails)};

    // The session worker seals through SwitchableProtection and answers through `post`.
    static sound::DesktopServices desktop(sound::PostTask post, std::shared_ptr<bool> fails) {
        sound::DesktopServices services;
        services.sessionWorker = std::make_unique<sound::SessionWorker>(
            std::make_unique<SwitchableProtection>(std::move(fails)), std::move(post));
        return services;
    }
};

// One service, one data folder; hosts and accounts come and go as program runs do.
struct Desk {
    // Two accounts share kPassword: "player" is usable, and "blocked", whose last field is true,
    // is the one the refusal test expects to read as unavailable. `options` go to the service
    // process, as "--access-lifetime 40" does.
    explicit Desk(const QStringList& options = {})
        : service({{QStringLiteral("player"), kEmail, kPassword, QString(), false},
                   {QStringLiteral("blocked"), QStringLiteral("blocked@quorvane.dev"), kPassword,
                    QString(), true}},
                  options) {}

    quorvane::ServiceEndpoint endpoint() const {
        // Clients reach the dev service at its origin and trust its CA file for TLS.
        return {QUrl(service.origin()), quorvane::serviceTlsConfiguration(service.caFile())};
    }

    // A fresh program run: a new host and a new account on the same folder.
    SoundAccount& start() {
        // The old account is reset before the host is replaced, so it never outlives the messenger
        // whose app end it was given.
        account.reset();
        host = std::make_unique<Host>();
        // Each run shares the folder and the timer source, so the next run restores what the
        // previous one stored, and timers are read on one clock.
        account = std::make_unique<SoundAccount>(host->messenger.appEnd(), folder.path(),
                                                 endpoint(), timers);
        return *account;
    }

    // The sealed session file. The tests check whether it exists, its permissions, and that it
    // never holds a token in the clear.
    QString sessionFile() const { return folder.path() + "/account.dpapi"; }
    QByteArray storedBytes() const {
        QFile file(sessionFile());
        // Empty when the file is missing or cannot be opened.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The refresh token in account.dpapi, unsealed as the host does.
    QString storedRefreshToken() const {
        const QByteArray sealed = storedBytes();
        std::vector<std::uint8_t> bytes;
        auto protection = sound::platform::createSessionProtection();
        const auto* data = reinterpret_cast<const std::uint8_t*>(sealed.constData());
        // Empty when there is no file, or when unsealing returns a negative HResult.
        if (sealed.isEmpty() ||
            protection->unprotect({data, std::size_t(sealed.size())}, bytes, {}) < 0)
            return {};
        return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                 qsizetype(bytes.size()));
    }
    int requests(const char* route) {
        // Reads the service's per-route request counter, keyed like "POST /auth/refresh"; a route
        // never called reads 0.
        return service.state().value("requests").toObject().value(QLatin1String(route)).toInt();
    }
    bool signInByCode(SoundAccount& signingIn) {
        // Asks for a code, then signs in with the code the service issued; false as soon as either
        // step is refused.
        if (!QCoro::waitFor(signingIn.sendCode(kPhone))) return false;
        return QCoro::waitFor(signingIn.signIn({.phone = kPhone, .code = service.codeFor(kPhone)}));
    }
    bool signInByPassword(SoundAccount& signingIn) {
        return QCoro::waitFor(signingIn.signIn({.email = kEmail, .password = kPassword}));
    }

    // Destroyed in reverse order: the account first, then the host whose messenger it uses, and
    // the service last.
    DevServiceProcess service;
    QTemporaryDir folder;
    ManualTimerSource timers;
    std::unique_ptr<Host> host;
    std::unique_ptr<SoundAccount> account;
};

}  // namespace

// Each test builds its own Desk, so every case starts with a fresh service process, data folder
// and clock.
class AccountServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The theme is installed once for the whole run, before any gate widget is made.
        quorvane::installApplicationTheme(*qobject_cast<QApplication*>(qApp));
        // Without a Secret Service the host cannot seal a session, and nothing here can run.
        std::vector<std::uint8_t> blob;
        const std::uint8_t probe[] = {1};
        // Sealing one byte probes the Secret Service. A negative HResult skips the suite, unless
        // QV_REQUIRE_SECRET_SERVICE=1 makes it a failure.
        if (sound::platform::createSessionProtection()->protect(probe, blob, {}) < 0) {
            if (environmentIs("QV_REQUIRE_SECRET_SERVICE", "1"))
                QFAIL("QV_REQUIRE_SECRET_SERVICE=1 but the Secret Service did not answer");
            QSKIP("no Secret Service in this session (see scripts/start-secret-service)");
        }
    }

    void signsInByCodeOrPasswordAndStoresOnlyTheSealedRefreshToken() {
        Desk desk;
        QVERIFY2(desk.service.started(), qPrintable(desk.service.error()));
        SoundAccount& account = desk.start();
        // Restoring with no stored file ends signed out, no longer restoring, and without an
        // error.
        QCoro::waitFor(account.restore());
        QVERIFY(!account.restoring() && !account.signedIn() && !account.error());

        QVERIFY(desk.signInByCode(account));
        QVERIFY(account.signedIn());
        QVERIFY(!account.busy() && !account.error());
        // 900-s tokens: renewed 30 s before they expire.
        QCOMPARE(desk.timers.pendingIntervals().size(), 1u);
        // 870 000 ms is 900 s minus 30 s; the 2 s margin covers the time between issuing and
        // scheduling.
        QVERIFY(qAbs(desk.timers.pendingIntervals()[0].count() - 870'000) <= 2'000);
        const QString refresh = desk.storedRefreshToken();
        QVERIFY(quorvane::account::isRefreshToken(refresh));
        // The sealed bytes must not contain either token in plain text.
        QVERIFY(!desk.storedBytes().contains(refresh.toLatin1()));
        QVERIFY(!desk.storedBytes().contains(account.accessToken()->toLatin1()));
        // No .tmp companion may be left beside the session file once it is stored.
        QVERIFY(!QFile::exists(desk.sessionFile() + ".tmp"));
        // Neither the file nor its folder may grant any group or other permission bit.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(desk.sessionFile()).permissions() & others, QFile::Permissions());
        QCOMPARE(QFileInfo(desk.folder.path()).permissions() & others, QFile::Permissions());

        QCoro::waitFor(account.signOut());
        QVERIFY(!account.signedIn());
        QVERIFY(!QFile::exists(desk.sessionFile()));
        // Revoked: the service refuses the old refresh token.
        QCOMPARE(desk.service.post("/auth/refresh", {{"refreshToken", refresh}}).status, 401);

        QVERIFY(desk.signInByPassword(account));
        QVERIFY(account.signedIn());
        // A new sign-in stores a new refresh token, not the revoked one.
        QVERIFY(desk.storedRefreshToken() != refresh);
    }

    void everyRefusalReadsAsItsMessage_data() {
        // Each row holds a switch for /dev/switch (empty for none), the e-mail to sign in with,
        // and the message the account must show.
        QTest::addColumn<QJsonObject>("switch_");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        const QString wrong = text(texts::kWrongDetails);
        const QString unavailable = text(texts::kServiceUnavailable);
        const QString connection = text(texts::kConnectionFailed);
        auto status = [](int code) {
            return QJsonObject{{"path", "/auth/login"}, {"status", code}};
        };
        auto malformed = [](const char* kind) {
            return QJsonObject{{"path", "/auth/login"}, {"malformed", kind}};
        };
        // With no switch, an unknown e-mail reads as wrong details and the blocked account as
        // unavailable.
        QTest::newRow("wrong password") << QJsonObject() << "nobody@quorvane.dev" << wrong;
        QTest::newRow("blocked account")
            << QJsonObject() << "blocked@quorvane.dev" << text(texts::kAccountUnavailable);
        // Forced statuses: 400 and 401 read as wrong details, 403 as an unavailable account, 429
        // as too many requests, and 500 and 404 as the service being unavailable.
        QTest::newRow("400") << status(400) << kEmail << wrong;
        QTest::newRow("401") << status(401) << kEmail << wrong;
        QTest::newRow("403") << status(403) << kEmail << text(texts::kAccountUnavailable);
        QTest::newRow("429") << status(429) << kEmail << text(texts::kTooManyRequests);
        QTest::newRow("500") << status(500) << kEmail << unavailable;
        QTest::newRow("404") << status(404) << kEmail << unavailable;
        QTest::newRow("redirect") << QJsonObject{{"path", "/auth/login"},
                                                 {"redirect", "/auth/otp/request"}}
                                  << kEmail << unavailable;
        // Each kind of malformed body, the empty one included, reads as a connection failure.
        for (const char* kind : {"text", "array", "utf8", "bom", "truncated", "oversized"})
            QTest::newRow(kind) << malformed(kind) << kEmail << connection;
        QTest::newRow("empty answer") << malformed("empty") << kEmail << connection;
        // Two readers could see two different pairs: refused, although the last one is valid.
        QTest::newRow("a member named twice") << malformed("repeated") << kEmail << connection;
    }

    void everyRefusalReadsAsItsMessage() {
        QFETCH(QJsonObject, switch_);
        QFETCH(QString, email);
        QFETCH(QString, message);
        Desk desk;
        QVERIFY2(desk.service.started(), qPrintable(desk.service.error()));
        SoundAccount& account = desk.start();
        QCoro::waitFor(account.restore());
        // The switch is set after restore(), so only the sign-in meets it.
        if (!switch_.isEmpty()) QVERIFY(desk.service.control("/dev/switch", switch_));

        QVERIFY(!QCoro::waitFor(account.signIn({.email = email, .password = kPassword})));
        QCOMPARE(account.error(), std::optional<QString>(message));
        QVERIFY(!account.signedIn() && !account.busy());
        // No refusal writes a session file.
        QVERIFY(!QFile::exists(desk.sessionFile()));
        // A redirect is an answer: its target is never asked.
        QCOMPARE(desk.requests("POST /auth/otp/request"), 0);
    }

    void anAnswerThatComesTooLateIsAFailure() {
        Desk desk;
        // The login answer is held back for 3 s.
        QVERIFY(desk.service.control("/dev/switch", {{"path", "/auth/login"}, {"delayMs", 3000}}));
        // The program's limits are 8, 10 and 10 s; the same phases with shorter ones here.
        quorvane::ServiceClient client(desk.endpoint(), {2s, 1s, 1s});
        sound::ValueMap body;
        body.emplace(sound::Value("email"), sound::Value(kEmail.toStdString()));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(QCoro::waitFor(failsToReachTheService(client, "/auth/login", body)));
        // Failing in under 3000 ms shows that a client limit ended the request before the delayed
        // answer came.
        QVERIFY(waited.elapsed() < 3000);
    }

    void anExpiredAccessTokenIsRefusedAtSignInAndNothingIsStored() {
        Desk desk;
        SoundAccount& account = desk.start();
        QCoro::waitFor(account.restore());
        // Tokens issued from here on read as expired 60 s ago.
        QVERIFY(desk.service.control("/dev/tokens", {{"accessLifetime", -60}}));
        QVERIFY(!desk.signInByPassword(account));
        QCOMPARE(account.error(), std::optional<QString>(text(texts::kConnectionFailed)));
        QVERIFY(!QFile::exists(desk.sessionFile()));
        // No renewal is scheduled after the refused sign-in.
        QCOMPARE(desk.timers.pending(), 0);
    }

    void renewalRotatesThePairBeforeExpiryAndKeepsARotatedTokenThatReadsExpired() {
        // With a 40 s access lifetime, the first renewal falls due after 10 s.
        Desk desk({"--access-lifetime", "40"});
        SoundAccount& account = desk.start();
        QCoro::waitFor(account.restore());
        QVERIFY(desk.signInByPassword(account));
        const QString firstAccess = *account.accessToken();
        const QString firstRefresh = desk.storedRefreshToken();
        QCOMPARE(desk.timers.pendingIntervals().size(), 1u);
        QVERIFY(desk.timers.pendingIntervals()[0] <= 10s);  // 40 s − 30 s

        // Advancing the manual clock fires the renewal; QTRY waits for the real network
        // round-trip.
        desk.timers.advance(10s);
        QTRY_VERIFY(account.accessToken() != firstAccess);
        QTRY_VERIFY(desk.storedRefreshToken() != firstRefresh);
        // Rotation revoked the first refresh token.
        QCOMPARE(desk.service.post("/auth/refresh", {{"refreshToken", firstRefresh}}).status, 401);

        // A renewal whose access token reads as expired (a clock running ahead): the rotated
        // refresh token is kept and stored, and the retry 30 s later renews with it.
        const QString secondRefresh = desk.storedRefreshToken();
        QVERIFY(desk.service.control("/dev/tokens", {{"accessLifetime", -60}}));
        desk.timers.advance(10s);
        QTRY_VERIFY(desk.storedRefreshToken() != secondRefresh);
        // After the renewal that reads as expired, the only pending timer is the 30 s retry.
        QTRY_COMPARE(desk.timers.pendingIntervals(), std::vector<std::chrono::milliseconds>{30s});
        QVERIFY(account.signedIn());  // the access token still held stays good meanwhile
        QVERIFY(!account.error());
        // The lifetime is restored so the retry receives a good pair.
        QVERIFY(desk.service.control("/dev/tokens", {{"accessLifetime", 40}}));
        const int renewals = desk.requests("POST /auth/refresh");
        desk.timers.advance(30s);
        // The retry makes exactly one more refresh request.
        QTRY_COMPARE(desk.requests("POST /auth/refresh"), renewals + 1);
        // The answer is sealed off the UI thread before the next renewal is scheduled.
        QTRY_VERIFY(!desk.timers.pendingIntervals().empty() &&
                    desk.timers.pendingIntervals()[0] <= 10s);
        QVERIFY(account.signedIn());
    }

    // The renewal spent the stored token: a file that still held it would be sent at the next
    // start, where a careful service takes it for a stolen token being replayed.
    void aRenewalWhoseTokenCannotBeStoredRemovesTheSpentFile() {
        Desk desk({"--access-lifetime", "40"});
        SoundAccount& account = desk.start();
        QCoro::waitFor(account.restore());
        QVERIFY(desk.signInByPassword(account));
        const QString spent = desk.storedRefreshToken();
        QVERIFY(!spent.isEmpty());
        *desk.host->protectionFails = true;
        const int renewals = desk.requests("POST /auth/refresh");
        desk.timers.advance(10s);
        QTRY_COMPARE(desk.requests("POST /auth/refresh"), renewals + 1);
        // The file that still holds the spent token is removed, not left in place.
        QTRY_VERIFY(!QFile::exists(desk.sessionFile()));
        QVERIFY(account.signedIn());  // the session still works for this run
        // Confirms that the token the file held had really been spent.
        QCOMPARE(desk.service.post("/auth/refresh", {{"refreshToken", spent}}).status, 401);
    }

    void signingOutDuringARenewalWins() {
        Desk desk({"--access-lifetime", "40"});
        SoundAccount& account = desk.start();
        QCoro::waitFor(account.restore());
        QVERIFY(desk.signInByPassword(account));
        // Refresh answers are delayed 500 ms, so sign-out happens while one is in flight.
        QVERIFY(desk.service.control("/dev/switch", {{"path", "/auth/refresh"}, {"delayMs", 500}}));
        desk.timers.advance(10s);  // the renewal is on its way
        QCoro::waitFor(account.signOut());
        // Waits past the delayed answer, which must not sign back in, store a file or schedule a
        // renewal.
        QTest::qWait(1000);
        QVERIFY(!account.signedIn());
        QVERIFY(!QFile::exists(desk.sessionFile()));
        QCOMPARE(desk.timers.pending(), 0);
    }

    void theSessionComesBackAfterARestartThroughTheHostsProtection() {
        Desk desk;
        // The run signs in by code and leaves a sealed file for the next run.
        QVERIFY(desk.signInByCode(desk.start()));
        const QString stored = desk.storedRefreshToken();

        SoundAccount& restarted = desk.start();
        // An account made while a stored file exists is already restoring before restore() is
        // awaited.
        QVERIFY(restarted.restoring());
        QCoro::waitFor(restarted.restore());
        QVERIFY(!restarted.restoring());
        QVERIFY(restarted.signedIn());
        QVERIFY(!restarted.error());
        // Restoring renewed the session, so the stored token changed.
        QVERIFY(desk.storedRefreshToken() != stored);  // renewed, and the new one stored
    }

    void restoreAnswered401SignsOutAndDeletesTheFile() {
        Desk desk;
        QVERIFY(desk.signInByPassword(desk.start()));
        QVERIFY(desk.service.control("/dev/switch", {{"path", "/auth/refresh"}, {"status", 401}}));
        SoundAccount& restarted = desk.start();
        QCoro::waitFor(restarted.restore());
        QVERIFY(!restarted.signedIn() && !restarted.restoring());
        // A 401 on restore is a plain sign-out: no error is shown and the file is deleted.
        QVERIFY(!restarted.error());
        QVERIFY(!QFile::exists(desk.sessionFile()));
    }

    void restoreAnswered500RetriesEveryThirtySecondsUntilTheServiceAnswers() {
        Desk desk;
        QVERIFY(desk.signInByPassword(desk.start()));
        QVERIFY(desk.service.control("/dev/switch", {{"path", "/auth/refresh"}, {"status", 500}}));
        SoundAccount& restarted = desk.start();
        QCoro::waitFor(restarted.restore());
        QVERIFY(!restarted.signedIn());
        // A 500 keeps the file, shows the retry message and leaves a single 30 s retry pending.
        QCOMPARE(restarted.error(), std::optional<QString>(text(texts::kRestoreRetry)));
        QVERIFY(QFile::exists(desk.sessionFile()));
        QCOMPARE(desk.timers.pendingIntervals(), std::vector<std::chrono::milliseconds>{30s});

        desk.timers.advance(30s);  // still failing: tried again, still waiting
        // Two refresh requests so far: the one at restore and the retry after 30 s.
        QTRY_COMPARE(desk.requests("POST /auth/refresh"), 2);
        // Clearing the switches lets the next retry succeed.
        QVERIFY(desk.service.control("/dev/switch/clear", {}));
        desk.timers.advance(30s);
        QTRY_VERIFY(restarted.signedIn());
        QVERIFY(!restarted.error());
    }

    void anUnreadableStoredSessionIsReportedAndLeftAsItWas_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("not a sealed session at all");
        QTest::newRow("larger than any session") << QByteArray(9217, 'x');
    }

    void anUnreadableStoredSessionIsReportedAndLeftAsItWas() {
        QFETCH(QByteArray, bytes);
        Desk desk;
        QFile file(desk.sessionFile());
        // The bytes are written in place of a sealed session before the run starts.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        SoundAccount& account = desk.start();
        QCoro::waitFor(account.restore());
        QVERIFY(!account.signedIn() && !account.restoring());
        QCOMPARE(account.error(), std::optional<QString>(text(texts::kRestoreFailed)));
        // The unreadable file is left byte for byte and no refresh is sent.
        QCOMPARE(desk.storedBytes(), bytes);
        QCOMPARE(desk.requests("POST /auth/refresh"), 0);
    }

    void theInstallationIsRecordedOncePerSignInOnlyWhileUsageIsShared() {
        Desk desk;
        SoundAccount& account = desk.start();
        // The studio shares the host's app end, folder and timers; its shareUsage() decides
        // whether recordInstall() sends anything.
        quorvane::SoundStudio studio(desk.host->messenger.appEnd(), desk.folder.path(),
                                     desk.timers);
        QVERIFY(desk.signInByPassword(account));
        const QString idFile = desk.folder.path() + "/install-id";

        QCoro::waitFor(account.recordInstall(studio.shareUsage()));  // sharing is off by default
        QCOMPARE(desk.requests("POST /sound/install"), 0);
        QVERIFY(!QFile::exists(idFile));

        // An id in upper case is no id: replaced by a new one.
        auto writeId = [&idFile](const QByteArray& text) {
            QFile file(idFile);
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        QVERIFY(writeId("0123456789ABCDEF0123456789ABCDEF"));
        studio.setShareUsage(true);
        // Recording twice within one sign-in still leaves the service with one install.
        QCoro::waitFor(account.recordInstall(studio.shareUsage()));
        QCoro::waitFor(account.recordInstall(studio.shareUsage()));
        QCOMPARE(desk.service.installs().size(), 1);
        QFile id(idFile);
        QVERIFY(id.open(QIODevice::ReadOnly));
        const QString installId = QString::fromLatin1(id.readAll());
        QVERIFY(quorvane::account::isInstallId(installId));
        // An install record starts with the id, a space, the program version and a space.
        QVERIFY(desk.service.installs()[0].startsWith(installId + " " + kVersion + " "));

        // A new sign-in records again, with the same id, read past a trailing line end.
        QVERIFY(writeId(installId.toLatin1() + "\n"));
        // Signing out and in again starts a new sign-in, so one more record is sent.
        QCoro::waitFor(account.signOut());
        QVERIFY(desk.signInByCode(account));
        QCoro::waitFor(account.recordInstall(studio.shareUsage()));
        QCOMPARE(desk.service.installs().size(), 2);
        QVERIFY(desk.service.installs()[1].startsWith(installId + " " + kVersion + " "));
    }

    void theGateSignsInThroughItsWidgets() {
        Desk desk;
        desk.start();
        // The Desk's account is dropped and a new one is made for the gate, which takes ownership
        // of it.
        desk.account.reset();
        auto account = std::make_unique<SoundAccount>(
            desk.host->messenger.appEnd(), desk.folder.path(), desk.endpoint(), desk.timers);
        quorvane::AccountGate gate(
            desk.host->messenger.appEnd(), std::move(account),
            [](SoundAccount& signedIn) {
                auto* page = new QWidget;
                auto* column = new QVBoxLayout(page);
                column->addWidget(new quorvane::SignOutButton(signedIn, page));
                return page;
            },
            0ms);
        gate.resize(1260, 865);
        gate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gate));
        // Typing starts only after the gate's account has finished restoring; there is no stored
        // file here.
        QTRY_VERIFY(!gate.account().restoring());
        auto field = [&gate](const char* name) {
            return gate.findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        auto button = [&gate](const char* name) {
            return gate.findChild<QPushButton*>(QString::fromLatin1(name));
        };
        auto errorLine = [&gate] { return gate.findChild<QLabel*>("error"); };

        // The number typed in Persian digits; a refused code request leaves the form as it was,
        // with the service's message; the next one is sent.
        typeText(field("phone"), QString::fromUtf8("۰۹۱۲۱۲۳۴۵۶۷"));
        // The first code request is refused once with 429; "times" limits the switch to one
        // request.
        QVERIFY(desk.service.control(
            "/dev/switch", {{"path", "/auth/otp/request"}, {"status", 429}, {"times", 1}}));
        QTest::mouseClick(button("mainButton"), Qt::LeftButton);
        QTRY_COMPARE(errorLine()->text(), text(texts::kTooManyRequests));
        QVERIFY(!gate.card().codeSent());
        QVERIFY(!field("phone")->isReadOnly());
        QCOMPARE(button("mainButton")->text(), text(texts::kGetCode));
        QTest::mouseClick(button("mainButton"), Qt::LeftButton);
        QTRY_VERIFY(gate.card().codeSent());
        QVERIFY(field("phone")->isReadOnly());
        QVERIFY(field("code")->isVisible());
        QCOMPARE(button("mainButton")->text(), text(texts::kSignIn));
        const QString code = desk.service.codeFor(kPhone);
        // The dev service issues five-digit codes.
        QCOMPARE(code.size(), 5);

        // A four-digit code is refused here; a wrong one by the service.
        QTest::keyClicks(field("code"), "1234");
        QTest::keyClick(field("code"), Qt::Key_Return);
        QCOMPARE(errorLine()->text(), text(texts::kEnterSmsCode));
        QCOMPARE(desk.requests("POST /auth/otp/verify"), 0);
        field("code")->clear();
        // Picks a five-digit code that cannot equal the one issued.
        QTest::keyClicks(field("code"), code == "00000" ? "11111" : "00000");
        QTest::keyClick(field("code"), Qt::Key_Return);
        QTRY_COMPARE(errorLine()->text(), text(texts::kWrongDetails));
        QVERIFY(gate.card().codeSent());
        gate.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/sign_in_code.png"));

        // Change the number: the code field empties and the number can be edited again.
        QTest::mouseClick(button("changeNumber"), Qt::LeftButton);
        QVERIFY(!gate.card().codeSent());
        QVERIFY(!field("phone")->isReadOnly());
        QVERIFY(field("code")->text().isEmpty());
        // Requesting again issues a new code, which is read fresh below.
        QTest::mouseClick(button("mainButton"), Qt::LeftButton);
        QTRY_VERIFY(gate.card().codeSent());
        field("code")->clear();
        QTest::keyClicks(field("code"), desk.service.codeFor(kPhone));
        QTest::keyClick(field("code"), Qt::Key_Return);
        // Signing in swaps the form for the factory's page, leaves code mode and empties the code
        // field.
        QTRY_VERIFY(gate.page());
        QVERIFY(gate.page()->isVisible());
        QVERIFY(!gate.card().codeSent());
        QVERIFY(field("code")->text().isEmpty());

        // Sign out through the page's button, then in again by e-mail.
        auto* signOut = gate.page()->findChild<quorvane::SignOutButton*>();
        signOut->click();
        // The sign-out button asks for confirmation in a dialog; its "confirm" button completes
        // the sign-out.
        QTest::mouseClick(signOut->dialog()->findChild<QPushButton*>("confirm"), Qt::LeftButton);
        QTRY_VERIFY(!gate.page());
        QVERIFY(button("mainButton")->isVisible());
        // The phone field keeps what was typed across the sign-out.
        QCOMPARE(field("phone")->text(), QString::fromUtf8("۰۹۱۲۱۲۳۴۵۶۷"));
        QTest::mouseClick(button("emailMode"), Qt::LeftButton);
        // Spaces are typed around the e-mail, and sign-in still succeeds.
        QTest::keyClicks(field("email"), " " + kEmail + " ");
        QTest::keyClicks(field("password"), kPassword);
        QTest::keyClick(field("password"), Qt::Key_Return);
        QTRY_VERIFY(gate.page());
        // The password field is emptied once sign-in succeeds.
        QVERIFY(field("password")->text().isEmpty());
    }
};

// initTestCase casts qApp to QApplication, so the test needs the widgets application that
// QTEST_MAIN builds here.
QTEST_MAIN(AccountServiceTest)
#include "account_service_test.moc"
