// quorvane-dev-service as a black box over real HTTPS on loopback, trusted through the
// development authority, with the same client the program uses (QNetworkAccessManager).

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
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

// A verifier and its challenge as the program makes them (64 base64url characters; the
// lower-case hex SHA-256 of the text).
struct VerifierPair {
    QString verifier;
    QString challenge;
};

VerifierPair verifierPair(char fill) {
    const QString verifier(64, QLatin1Char(fill));
    return {verifier,
            QString::fromLatin1(
                QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toHex())};
}

// The Steam login page for `challenge`, followed as a browser would: the loopback address it
// sends the browser on to (empty when the page has none).
QUrl steamCallback(DevServiceProcess& service, const QString& challenge, int port = 4567) {
    const Exchange page = service.get(
        QStringLiteral("/auth/steam/login?desktopPort=%1&challenge=%2").arg(port).arg(challenge));
    const QRegularExpression link(QStringLiteral("id=\"continue\" href=\"([^\"]*)\""));
    const QRegularExpressionMatch match = link.match(QString::fromUtf8(page.body));
    if (page.status != 200 || !match.hasMatch()) return {};
    return QUrl(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
}

QString member(const QUrl& callback, const char* name) {
    return QUrlQuery(callback).queryItemValue(QLatin1String(name));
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
    void steamSignInOfALinkedAccount();
    void steamRegistrationAndLinking();
    void steamRefusals();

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
        << QStringList{} << "repeats an id, e-mail address, mobile number or Steam account";
    QTest::newRow("malformed Steam account")
        << QByteArray(R"({"accounts": [{"id": "a", "phone": "09120000001", "steamId": "7656"}]})")
        << QStringList{} << "\"steamId\" must be 17 digits";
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
void DevServiceTest::steamSignInOfALinkedAccount() {
    DevServiceProcess service({{"linked", {}, {}, "09120000009", false, "76561190000000001"},
                               {"blocked", {}, {}, "09120000008", true, "76561190000000002"}});
    QVERIFY2(service.started(), qPrintable(service.error()));
    const VerifierPair pair = verifierPair('A');

    // The page sends the browser to the program's port with a code for that challenge.
    QUrl callback = steamCallback(service, pair.challenge, 4567);
    QCOMPARE(callback.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(callback.port(), 4567);
    QCOMPARE(callback.path(), QStringLiteral("/steam"));
    QCOMPARE(member(callback, "status"), QStringLiteral("ok"));
    QVERIFY(QRegularExpression("^[a-f0-9]{48}$").match(member(callback, "code")).hasMatch());

    // A wrong verifier is refused and uses the code up.
    const QString code = member(callback, "code");
    QCOMPARE(service
                 .post("/auth/steam/exchange",
                       {{"code", code}, {"verifier", verifierPair('B').verifier}})
                 .status,
             401);
    QCOMPARE(
        service.post("/auth/steam/exchange", {{"code", code}, {"verifier", pair.verifier}}).status,
        401);

    // The right verifier gets the account's tokens, once.
    callback = steamCallback(service, pair.challenge);
    const Exchange tokens = service.post(
        "/auth/steam/exchange", {{"code", member(callback, "code")}, {"verifier", pair.verifier}});
    QCOMPARE(tokens.status, 200);
    QCOMPARE(claimsOf(tokens.json().value("accessToken").toString().toLatin1()).value("sub"),
             QStringLiteral("linked"));
    QCOMPARE(service
                 .post("/auth/steam/exchange",
                       {{"code", member(callback, "code")}, {"verifier", pair.verifier}})
                 .status,
             401);

    // Codes die after five minutes; a blocked account is refused.
    callback = steamCallback(service, pair.challenge);
    QVERIFY(service.control("/dev/clock", {{"advance", 300}}));
    QCOMPARE(service
                 .post("/auth/steam/exchange",
                       {{"code", member(callback, "code")}, {"verifier", pair.verifier}})
                 .status,
             401);
    QVERIFY(service.control("/dev/steam", {{"steamId", "76561190000000002"}}));
    callback = steamCallback(service, pair.challenge);
    QCOMPARE(service
                 .post("/auth/steam/exchange",
                       {{"code", member(callback, "code")}, {"verifier", pair.verifier}})
                 .status,
             403);
}

void DevServiceTest::steamRegistrationAndLinking() {
    const QString existing = QStringLiteral("09120000007");
    DevServiceProcess service({{"existing", {}, {}, existing},
                               {"hasSteam", {}, {}, "09120000006", false, "76561190000000009"}});
    QVERIFY2(service.started(), qPrintable(service.error()));
    const VerifierPair pair = verifierPair('C');

    // A Steam account without an account comes back "pending" and registers with a new number.
    QVERIFY(service.control("/dev/steam", {{"steamId", "76561190000000011"}}));
    QUrl callback = steamCallback(service, pair.challenge);
    QCOMPARE(member(callback, "status"), QStringLiteral("pending"));
    const QString newNumber = QStringLiteral("09120000005");
    service.post("/auth/otp/request", {{"phone", newNumber}});
    const QJsonObject registration{{"code", member(callback, "code")},
                                   {"phone", newNumber},
                                   {"otpCode", service.codeFor(newNumber)}};
    const Exchange registered = service.post("/auth/steam/register", registration);
    QCOMPARE(registered.status, 200);
    QVERIFY(registered.json().value("refreshToken").isString());
    QCOMPARE(service.state().value("steamLinks").toObject().value("76561190000000011"),
             claimsOf(registered.json().value("accessToken").toString().toLatin1()).value("sub"));
    QCOMPARE(service.post("/auth/steam/register", registration).status, 401);  // used up
    // From now on that Steam account signs in at once.
    QCOMPARE(member(steamCallback(service, pair.challenge), "status"), QStringLiteral("ok"));

    // Another one: registering a number that has an account is a conflict (the SMS code is
    // spent); linking it to that account, signed in by code, works.
    QVERIFY(service.control("/dev/steam", {{"steamId", "76561190000000012"}}));
    callback = steamCallback(service, pair.challenge);
    service.post("/auth/otp/request", {{"phone", existing}});
    QCOMPARE(service
                 .post("/auth/steam/register", {{"code", member(callback, "code")},
                                                {"phone", existing},
                                                {"otpCode", service.codeFor(existing)}})
                 .status,
             409);
    const QByteArray access =
        signInByCode(service, existing).json().value("accessToken").toString().toLatin1();
    const QJsonObject link{{"code", member(callback, "code")}};
    QCOMPARE(service.post("/me/steam/link-pending", link).status, 401);  // no bearer
    QCOMPARE(service.post("/me/steam/link-pending", link, "junk").status, 401);
    QCOMPARE(service.post("/me/steam/link-pending", {{"code", "12"}}, access).status, 400);
    QCOMPARE(service.post("/me/steam/link-pending", link, access).status, 204);
    QCOMPARE(service.state().value("steamLinks").toObject().value("76561190000000012"),
             QJsonValue("existing"));
    QCOMPARE(service.post("/me/steam/link-pending", link, access).status, 401);  // used up

    // An account that has a Steam account takes no second one.
    QVERIFY(service.control("/dev/steam", {{"steamId", "76561190000000013"}}));
    callback = steamCallback(service, pair.challenge);
    const QByteArray hasSteam =
        signInByCode(service, "09120000006").json().value("accessToken").toString().toLatin1();
    QCOMPARE(service.post("/me/steam/link-pending", {{"code", member(callback, "code")}}, hasSteam)
                 .status,
             409);
    // The exchange never takes a link code.
    QCOMPARE(service
                 .post("/auth/steam/exchange",
                       {{"code", member(callback, "code")}, {"verifier", pair.verifier}})
                 .status,
             401);
}

void DevServiceTest::steamRefusals() {
    DevServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.error()));
    const VerifierPair pair = verifierPair('D');

    // Steam refusing sends the browser back with "status=error" and no code.
    QVERIFY(
        service.control("/dev/steam", {{"steamId", "76561190000000001"}, {"outcome", "error"}}));
    const QUrl refused = steamCallback(service, pair.challenge);
    QCOMPARE(member(refused, "status"), QStringLiteral("error"));
    QVERIFY(!QUrlQuery(refused).hasQueryItem("code"));
    QVERIFY(!service.control("/dev/steam", {{"steamId", "7656"}}));
    QVERIFY(!service.control("/dev/steam", {{"steamId", "76561190000000001"}, {"outcome", "x"}}));

    // Login links the program did not make are refused.
    for (const QString& query :
         {QStringLiteral("desktopPort=0&challenge=") + pair.challenge,
          QStringLiteral("desktopPort=65536&challenge=") + pair.challenge,
          QStringLiteral("desktopPort=+80&challenge=") + pair.challenge,
          QStringLiteral("desktopPort=80&challenge=") + pair.challenge.toUpper(),
          QStringLiteral("desktopPort=80&challenge=") + pair.challenge.left(63),
          QStringLiteral("challenge=") + pair.challenge}) {
        QCOMPARE(service.get("/auth/steam/login?" + query).status, 400);
    }
    // Malformed bodies.
    QCOMPARE(
        service
            .post("/auth/steam/exchange", {{"code", QString(48, 'A')}, {"verifier", pair.verifier}})
            .status,
        400);
    QCOMPARE(
        service.post("/auth/steam/exchange", {{"code", QString(48, 'a')}, {"verifier", "short"}})
            .status,
        400);
    QCOMPARE(service
                 .post("/auth/steam/register",
                       {{"code", QString(48, 'a')}, {"phone", "0912"}, {"otpCode", "12345"}})
                 .status,
             400);
}

#include "dev_service_test.moc"
