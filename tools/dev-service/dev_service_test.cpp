// quorvane-dev-service as a black box over real HTTPS on loopback, trusted through the
// development authority, with the same client the program uses (QNetworkAccessManager).

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "tools/dev-service/testing/dev_service_process.h"

using devservice::DevServiceProcess;
using devservice::Exchange;
using devservice::SeedAccount;

namespace {

const QString kPhone = QStringLiteral("09120000001");

QJsonObject claimsOf(const QByteArray& token) {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
        .object();
}

// Signs in `phone` by code and returns the token answer.
Exchange signInByCode(DevServiceProcess& service, const QString& phone) {
    service.post("/auth/otp/request", {{"phone", phone}});
    return service.post("/auth/otp/verify", {{"phone", phone}, {"code", service.codeFor(phone)}});
}

}  // namespace

class DevServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void codeSignIn();
    void codeRequestsAreLimitedPerNumberAndMinute();
    void codeExpiresAfterFiveMinutes();
    void passwordSignIn_data();
    void passwordSignIn();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void accessTokenLayout();
    void refreshRotatesAndLogoutRevokes();
    void installNeedsAValidBearer();
    void switches_data();
    void switches();
    void delayedAnswer();
    void switchesFromTheCommandLine();
    void badStartsAreRefused_data();
    void badStartsAreRefused();

  private:
    std::unique_ptr<DevServiceProcess> passwordService_;  // shared by the rows: hashing is slow
};

void DevServiceTest::codeSignIn() {
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));

    const Exchange sent = service.post("/auth/otp/request", {{"phone", kPhone}});
    QCOMPARE(sent.status, 200);
    const QString code = service.codeFor(kPhone);
    QVERIFY(QRegularExpression("^[0-9]{5}$").match(code).hasMatch());
    QVERIFY(service.log().contains(code.toLatin1()));  // the development log shows it

    const QString wrong = QString::number((code.toInt() + 1) % 100000).rightJustified(5, '0');
    QCOMPARE(service.post("/auth/otp/verify", {{"phone", kPhone}, {"code", wrong}}).status, 401);
    const Exchange tokens = service.post("/auth/otp/verify", {{"phone", kPhone}, {"code", code}});
    QCOMPARE(tokens.status, 200);
    QVERIFY(tokens.json().value("accessToken").isString());
    QVERIFY(tokens.json().value("refreshToken").isString());
    // A code works once.
    QCOMPARE(service.post("/auth/otp/verify", {{"phone", kPhone}, {"code", code}}).status, 401);
    // Malformed numbers never get a code.
    QCOMPARE(service.post("/auth/otp/request", {{"phone", "0912000000"}}).status, 400);
    QCOMPARE(service.post("/auth/otp/request", {{"phone", "09120000001\n"}}).status, 400);
}

void DevServiceTest::codeRequestsAreLimitedPerNumberAndMinute() {
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(service.post("/auth/otp/request", {{"phone", kPhone}}).status, 200);
    }
    QCOMPARE(service.post("/auth/otp/request", {{"phone", kPhone}}).status, 429);
    // Another number is not affected; a minute later the first one gets codes again.
    QCOMPARE(service.post("/auth/otp/request", {{"phone", "09120000002"}}).status, 200);
    QVERIFY(service.control("/dev/clock", {{"advance", 61}}));
    QCOMPARE(service.post("/auth/otp/request", {{"phone", kPhone}}).status, 200);

    // Guessing: five wrong codes end the live one.
    const QString code = service.codeFor(kPhone);
    const QString wrong = QString::number((code.toInt() + 1) % 100000).rightJustified(5, '0');
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(service.post("/auth/otp/verify", {{"phone", kPhone}, {"code", wrong}}).status,
                 401);
    }
    QCOMPARE(service.post("/auth/otp/verify", {{"phone", kPhone}, {"code", code}}).status, 401);
}

void DevServiceTest::codeExpiresAfterFiveMinutes() {
    DevServiceProcess service({}, {"--code-lifetime", "300"});
    QVERIFY2(service.started(), qPrintable(service.error()));
    service.post("/auth/otp/request", {{"phone", kPhone}});
    QVERIFY(service.control("/dev/clock", {{"advance", 299}}));
    QCOMPARE(signInByCode(service, kPhone).status, 200);  // a new code; the old one is replaced

    service.post("/auth/otp/request", {{"phone", kPhone}});
    QVERIFY(service.control("/dev/clock", {{"advance", 300}}));
    QCOMPARE(
        service.post("/auth/otp/verify", {{"phone", kPhone}, {"code", service.codeFor(kPhone)}})
            .status,
        401);
}

void DevServiceTest::passwordSignIn_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::newRow("right password") << "player@quorvane.dev"
                                    << "correct horse" << 200;
    QTest::newRow("address in other letter case") << "Player@Quorvane.dev"
                                                  << "correct horse" << 200;
    QTest::newRow("wrong password") << "player@quorvane.dev"
                                    << "correct horse " << 401;
    QTest::newRow("unknown address") << "nobody@quorvane.dev"
                                     << "correct horse" << 401;
    QTest::newRow("blocked, right password") << "blocked@quorvane.dev"
                                             << "correct horse" << 403;
    QTest::newRow("blocked, wrong password") << "blocked@quorvane.dev"
                                             << "wrong" << 401;
}

void DevServiceTest::passwordSignIn() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, status);
    if (!passwordService_) {
        passwordService_ = std::make_unique<DevServiceProcess>(
            QList<SeedAccount>{{"player", "player@quorvane.dev", "correct horse", {}, false},
                               {"blocked", "blocked@quorvane.dev", "correct horse", {}, true}});
    }
    DevServiceProcess& service = *passwordService_;
    QVERIFY2(service.started(), qPrintable(service.error()));
    const Exchange answer = service.post("/auth/login", {{"email", email}, {"password", password}});
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json().contains("accessToken"), status == 200);
    QVERIFY(!service.log().contains(password.toUtf8()));  // no password in the log
}

void DevServiceTest::malformedRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::newRow("no JSON") << QByteArray("phone=09120000001") << QByteArray("application/json")
                             << 400;
    QTest::newRow("an array") << QByteArray(R"(["09120000001"])") << QByteArray("application/json")
                              << 400;
    QTest::newRow("a number for the phone")
        << QByteArray(R"({"phone":9120000001})") << QByteArray("application/json") << 400;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"phone\":\"09120000001\"}")
                                     << QByteArray("application/json") << 400;
    QTest::newRow("form content type") << QByteArray(R"({"phone":"09120000001"})")
                                       << QByteArray("application/x-www-form-urlencoded") << 415;
    QTest::newRow("another charset") << QByteArray(R"({"phone":"09120000001"})")
                                     << QByteArray("application/json; charset=latin1") << 415;
}

void DevServiceTest::malformedRequestsAreRefused() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));
    QCOMPARE(service.postBytes("/auth/otp/request", body, contentType).status, status);
    QVERIFY(service.codeFor(kPhone).isEmpty());
}

void DevServiceTest::accessTokenLayout() {
    DevServiceProcess service({}, {"--access-lifetime", "40"});
    QVERIFY2(service.started(), qPrintable(service.error()));
    const QJsonObject tokens = signInByCode(service, kPhone).json();
    const QJsonObject claims = claimsOf(tokens.value("accessToken").toString().toLatin1());
    const QJsonObject header =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(tokens.value("accessToken").toString().toLatin1().split('.')[0],
                                   QByteArray::Base64UrlEncoding))
            .object();
    QCOMPARE(header.value("alg").toString(), QStringLiteral("HS256"));
    // "exp" is a whole number of seconds, the lifetime after "iat".
    QVERIFY(claims.value("exp").isDouble());
    QCOMPARE(claims.value("exp").toDouble(), claims.value("exp").toInteger());
    QCOMPARE(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 40);
    QVERIFY(qAbs(claims.value("iat").toInteger() - QDateTime::currentSecsSinceEpoch()) <= 5);
    // The refresh token is not a token of the same layout.
    QVERIFY(!tokens.value("refreshToken").toString().contains('.'));
}

void DevServiceTest::refreshRotatesAndLogoutRevokes() {
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));
    const QString first = signInByCode(service, kPhone).json().value("refreshToken").toString();

    const Exchange renewed = service.post("/auth/refresh", {{"refreshToken", first}});
    QCOMPARE(renewed.status, 200);
    const QString second = renewed.json().value("refreshToken").toString();
    QVERIFY(!second.isEmpty() && second != first);
    QCOMPARE(service.post("/auth/refresh", {{"refreshToken", first}}).status, 401);

    const Exchange again = service.post("/auth/refresh", {{"refreshToken", second}});
    QCOMPARE(again.status, 200);
    const QString third = again.json().value("refreshToken").toString();
    QVERIFY(service.post("/auth/logout", {{"refreshToken", third}}).status / 100 == 2);
    QCOMPARE(service.post("/auth/refresh", {{"refreshToken", third}}).status, 401);
    // Signing out of an ended session still succeeds.
    QVERIFY(service.post("/auth/logout", {{"refreshToken", third}}).status / 100 == 2);
    QVERIFY(!service.log().contains(third.toLatin1()));  // no token in the log
}

void DevServiceTest::installNeedsAValidBearer() {
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));
    const QByteArray access =
        signInByCode(service, kPhone).json().value("accessToken").toString().toLatin1();
    const QJsonObject record{{"installId", "0123456789abcdef0123456789abcdef"},
                             {"version", "1.2.4"}};

    QByteArray forged = access;
    forged[forged.indexOf('.') + 3] = forged[forged.indexOf('.') + 3] == 'A' ? 'B' : 'A';
    QCOMPARE(service.post("/sound/install", record).status, 401);
    QCOMPARE(service.post("/sound/install", record, "not-a-token").status, 401);
    QCOMPARE(service.post("/sound/install", record, forged).status, 401);
    // Another run of the service signs with another key.
    DevServiceProcess other;
    QVERIFY2(other.started(), qPrintable(other.error()));
    QCOMPARE(other.post("/sound/install", record, access).status, 401);
    QVERIFY(service.installs().isEmpty());

    QCOMPARE(service.post("/sound/install", record, access).status / 100, 2);
    QCOMPARE(service.post("/sound/install", {{"installId", "0123"}, {"version", "1.2.4"}}, access)
                 .status,
             400);
    const QStringList installs = service.installs();
    QCOMPARE(installs.size(), 1);
    QVERIFY(installs[0].startsWith("0123456789abcdef0123456789abcdef 1.2.4 "));
    QCOMPARE(service.state().value("installs").toArray().size(), 1);

    // An access token past its "exp" is refused.
    QVERIFY(service.control("/dev/clock", {{"advance", 901}}));
    QCOMPARE(service.post("/sound/install", record, access).status, 401);
    // So is one issued already expired (tokens can be made so for clients' tests).
    QVERIFY(service.control("/dev/tokens", {{"accessLifetime", -10}}));
    const QByteArray expired =
        signInByCode(service, "09120000009").json().value("accessToken").toString().toLatin1();
    QVERIFY(claimsOf(expired).value("exp").toInteger() < service.state().value("now").toInteger());
    QCOMPARE(service.post("/sound/install", record, expired).status, 401);
}

void DevServiceTest::switches_data() {
    QTest::addColumn<QJsonObject>("setting");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("status") << QJsonObject{{"path", "/auth/login"}, {"status", 500}} << 500
                            << QByteArray(R"({"error":"switched"})");
    QTest::newRow("redirect") << QJsonObject{{"path", "/auth/login"},
                                             {"redirect", "https://127.0.0.1:1/elsewhere"}}
                              << 302 << QByteArray();
    QTest::newRow("not JSON") << QJsonObject{{"path", "/auth/login"}, {"malformed", "text"}} << 200
                              << QByteArray("<html><body>Service error</body></html>");
    QTest::newRow("not UTF-8") << QJsonObject{{"path", "/auth/login"}, {"malformed", "utf8"}} << 200
                               << QByteArray("{\"accessToken\":\"\xC3\x28\"}");
    QTest::newRow("no tokens") << QJsonObject{{"path", "/auth/login"}, {"malformed", "empty"}}
                               << 200 << QByteArray();
}

void DevServiceTest::switches() {
    QFETCH(QJsonObject, setting);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));
    setting.insert("times", 1);
    QVERIFY(service.control("/dev/switch", setting));

    const QJsonObject login{{"email", "nobody@quorvane.dev"}, {"password", "x"}};
    const Exchange switched = service.post("/auth/login", login);
    QCOMPARE(switched.status, status);
    QCOMPARE(switched.body, body);
    if (status == 302) {
        QCOMPARE(switched.location, QByteArray("https://127.0.0.1:1/elsewhere"));
    }
    // Once only: the next answer is the service's own.
    QCOMPARE(service.post("/auth/login", login).status, 401);
    QCOMPARE(service.state().value("requests").toObject().value("POST /auth/login").toInt(), 2);
}

void DevServiceTest::delayedAnswer() {
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));
    QVERIFY(service.control("/dev/switch", {{"path", "/auth/otp/request"}, {"delayMs", 60000}}));
    // The client gives up long before the answer; the service stays responsive meanwhile.
    const Exchange late = service.post("/auth/otp/request", {{"phone", kPhone}}, {}, 300);
    QCOMPARE(late.status, 0);
    QCOMPARE(late.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(service.post("/auth/login", {{"email", "a@b.c"}, {"password", "x"}}).status, 401);
    QVERIFY(service.control("/dev/switch/clear"));
    QCOMPARE(service.post("/auth/otp/request", {{"phone", kPhone}}).status, 200);
}

void DevServiceTest::switchesFromTheCommandLine() {
    DevServiceProcess service(
        {}, {"--status", "/auth/refresh=503", "--malformed", "/auth/otp/verify=array", "--redirect",
             "/sound/install=https://127.0.0.1:1/moved", "--delay", "/auth/logout=60000"});
    QVERIFY2(service.started(), qPrintable(service.error()));
    QCOMPARE(service.post("/auth/refresh", {{"refreshToken", "x"}}).status, 503);
    const Exchange verify = service.post("/auth/otp/verify", {{"phone", kPhone}, {"code", "1"}});
    QCOMPARE(verify.status, 200);
    QVERIFY(QJsonDocument::fromJson(verify.body).isArray());
    const Exchange install = service.post("/sound/install", {});
    QCOMPARE(install.status, 302);
    QCOMPARE(install.location, QByteArray("https://127.0.0.1:1/moved"));
    QCOMPARE(service.post("/auth/logout", {{"refreshToken", "x"}}, {}, 300).status, 0);
}

void DevServiceTest::badStartsAreRefused_data() {
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    const QByteArray good = R"({"accounts": [{"id": "a", "email": "a@quorvane.dev"}]})";
    QTest::newRow("seed not JSON") << QByteArray("{accounts: []}") << QStringList{}
                                   << "is not an object with an \"accounts\" list";
    QTest::newRow("unknown member")
        << QByteArray(R"({"accounts": [{"id": "a", "email": "a@quorvane.dev", "pass": "x"}]})")
        << QStringList{} << "unknown member \"pass\"";
    QTest::newRow("repeated address")
        << QByteArray(R"({"accounts": [{"id": "a", "email": "a@quorvane.dev"},
                                       {"id": "b", "email": "A@quorvane.dev"}]})")
        << QStringList{} << "repeats an id, e-mail address or mobile number";
    QTest::newRow("plain-text password")
        << QByteArray(R"({"accounts": [{"id": "a", "email": "a@q.dev", "passwordHash": "x"}]})")
        << QStringList{} << "must be an argon2id hash";
    QTest::newRow("bad mobile number")
        << QByteArray(R"({"accounts": [{"id": "a", "phone": "9120000001"}]})") << QStringList{}
        << "\"phone\" must read 09 and nine digits";
    QTest::newRow("zero lifetime") << good << QStringList{"--access-lifetime", "0"}
                                   << "--access-lifetime must be a whole number";
    QTest::newRow("unknown malformation") << good << QStringList{"--malformed", "/a=garbage"}
                                          << "--malformed /a=garbage: not a valid path=value";
    QTest::newRow("switch without a path")
        << good << QStringList{"--status", "500"} << "--status 500: not a valid path=value";
}

void DevServiceTest::badStartsAreRefused() {
    QFETCH(QByteArray, seed);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QFile seedFile(folder.filePath("accounts.json"));
    QVERIFY(seedFile.open(QIODevice::WriteOnly) && seedFile.write(seed) == seed.size());
    seedFile.close();
    QString problem;
    const QString tls = DevServiceProcess::certificates(&problem);
    QVERIFY2(!tls.isEmpty(), qPrintable(problem));

    QProcess service;
    service.start(QStringLiteral(QV_DEV_SERVICE_PATH),
                  QStringList{"--port", "0", "--certificate", tls + "/server.crt", "--private-key",
                              tls + "/server.key", "--seed", seedFile.fileName()} +
                      options);
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 2);
    QVERIFY(service.readAllStandardOutput().isEmpty());
    const QString error = QString::fromUtf8(service.readAllStandardError());
    QVERIFY2(error.contains(message), qPrintable(error));
}

QTEST_GUILESS_MAIN(DevServiceTest)
#include "dev_service_test.moc"
