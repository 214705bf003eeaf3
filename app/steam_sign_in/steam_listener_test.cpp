/*
 * Qt Test suite for the Steam sign-in: the challenge's format, a table of raw requests checked for
 * their answer and whether they settle, first-return-wins, close, flooding, the connection cap
 * with its idle limit, status messages and the texts' joiners. Each listener test makes its own
 * SteamListener on the test thread and talks to it through rawExchange and navigate. Those helpers
 * wait with qWait, which runs the event loop, so the listener answers in between.
 */
#include "app/steam_sign_in/steam_listener.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/core/testing/persian_words.h"
#include "app/steam_sign_in/steam_challenge.h"
#include "app/steam_sign_in/steam_failure.h"
#include "app/steam_sign_in/steam_texts.h"
#include "app/steam_sign_in/testing/loopback_browser.h"
#include "channel/arguments.h"

using quorvane::SteamChallenge;
using quorvane::SteamListener;
using quorvane::testing::navigate;
using quorvane::testing::rawExchange;

namespace {

// 48 characters, "0123ef" followed by 42 'a', all lower-case hex as the listener requires; the
// letters make toUpper produce a code that is refused.
const QByteArray kCode = QByteArray(48, 'a').replace(0, 6, "0123ef");

}  // namespace

class SteamListenerTest : public QObject {
    Q_OBJECT

  private slots:
    // 64 base64url characters carry 64 × 6 / 8 = 48 bytes, which the decode check confirms; the
    // challenge is 64 lower-case hex digits.
    void challengeIsTheVerifiersHash() {
        const SteamChallenge one = SteamChallenge::make();
        const SteamChallenge two = SteamChallenge::make();
        static const QRegularExpression base64url(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{64}")));
        static const QRegularExpression hex(
            QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
        QVERIFY(base64url.match(one.verifier).hasMatch());
        QVERIFY(hex.match(one.challenge).hasMatch());
        // With decoding errors aborting, a verifier that is not clean base64url cannot give the 48
        // bytes expected.
        QCOMPARE(QByteArray::fromBase64(
                     one.verifier.toLatin1(),
                     QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors)
                     .size(),
                 48);
        QCOMPARE(one.challenge, SteamChallenge::challengeFor(one.verifier));
        QVERIFY(one.verifier != two.verifier);
        // The digest of the text "abc" (FIPS 180-2, appendix B.1).
        QCOMPARE(
            SteamChallenge::challengeFor(QStringLiteral("abc")),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    // What each request gets, and whether it settles the sign-in. "{host}" is the listener's own
    // 127.0.0.1:port, "{port}" its port.
    void requestsAreAnsweredAndSettle_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("settles");  // "": no; "error": with none; else the status
        const QByteArray ok = "/steam?status=ok&code=" + kCode;
        // Builds a request whose Host is the placeholder; each extra header must end with "\r\n",
        // and the final "\r\n" ends the header block.
        const auto get = [](const QByteArray& target, const QByteArray& headers = {}) {
            return "GET " + target + " HTTP/1.1\r\nHost: {host}\r\n" + headers + "\r\n";
        };
        QTest::newRow("ok") << get(ok) << 200 << "ok";
        QTest::newRow("pending") << get("/steam?status=pending&code=" + kCode) << 200 << "pending";
        QTest::newRow("error") << get("/steam?status=error") << 200 << "error";
        QTest::newRow("navigation headers")
            << get(ok,
                   "Sec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"
                   "Sec-Fetch-Site: cross-site\r\nSec-Fetch-User: ?1\r\n")
            << 200 << "ok";
        // These rows pass the listener's checks, so they get the page but do not settle, because
        // settle finds no valid code or status.
        QTest::newRow("code of 47 digits")
            << get("/steam?status=ok&code=" + kCode.left(47)) << 200 << "";
        QTest::newRow("upper-case code")
            << get("/steam?status=ok&code=" + kCode.toUpper()) << 200 << "";
        QTest::newRow("no code") << get("/steam?status=ok") << 200 << "";
        QTest::newRow("other status") << get("/steam?status=done&code=" + kCode) << 200 << "";
        QTest::newRow("other path") << get("/steam/?status=ok&code=" + kCode) << 404 << "";
        QTest::newRow("root") << get("/") << 404 << "";
        // Refused for its method alone: its Content-Length of 0 would not count as a body.
        QTest::newRow("POST") << QByteArray("POST " + ok +
                                            " HTTP/1.1\r\nHost: {host}\r\n"
                                            "Content-Length: 0\r\n\r\n")
                              << 404 << "";
        QTest::newRow("body") << QByteArray("GET " + ok +
                                            " HTTP/1.1\r\nHost: {host}\r\n"
                                            "Content-Length: 5\r\n\r\nhello")
                              << 404 << "";
        QTest::newRow("other host")
            << QByteArray("GET " + ok + " HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n") << 404 << "";
        QTest::newRow("host with another port")
            << QByteArray("GET " + ok + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n") << 404 << "";
        QTest::newRow("origin") << get(ok, "Origin: https://example.net\r\n") << 404 << "";
        QTest::newRow("cross-site fetch")
            << get(ok, "Sec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n") << 404 << "";
        // Each Sec-Fetch header is checked on its own, so one wrong value is enough to be refused.
        QTest::newRow("no-cors fetch") << get(ok, "Sec-Fetch-Mode: no-cors\r\n") << 404 << "";
        QTest::newRow("frame") << get(ok, "Sec-Fetch-Dest: iframe\r\n") << 404 << "";
        // A page's web socket, which browsers open across sites with the page's origin.
        QTest::newRow("web socket") << get("/steam?status=error",
                                           "Origin: https://example.net\r\n"
                                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                           "Sec-WebSocket-Version: 13\r\n")
                                    << 404 << "";
        QTest::newRow("repeated key") << get(ok + "&code=" + kCode) << 404 << "";
        // "st%61tus" decodes to a second "status" key.
        QTest::newRow("repeated key, encoded") << get(ok + "&st%61tus=pending") << 404 << "";
        // The target becomes 7 + 15 + 48 + 5 + 1024 = 1099 bytes, over the 1024 allowed.
        QTest::newRow("oversized target") << get(ok + "&pad=" + QByteArray(1024, 'x')) << 404 << "";
    }
    void requestsAreAnsweredAndSettle() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QString, settles);
        // A fresh listener per row, so each row starts unsettled on its own port.
        SteamListener listener;
        QVERIFY(listener.listen());
        int settled = 0;
        std::optional<sound::ValueMap> members;
        listener.onCallback([&](std::optional<sound::ValueMap> given) {
            ++settled;
            members = std::move(given);
        });
        const QByteArray port = QByteArray::number(listener.port());
        // The port is only known after listen(), so the placeholders are filled in here; "{port}"
        // serves the row whose Host names localhost.
        request.replace("{host}", "127.0.0.1:" + port).replace("{port}", port);

        const quorvane::testing::RawAnswer answer = rawExchange(listener.port(), request);
        QCOMPARE(answer.status, status);
        if (status == 200) {
            QCOMPARE(answer.header("content-type"), QByteArray("text/html; charset=utf-8"));
            QCOMPARE(answer.header("cache-control"), QByteArray("no-store"));
            QCOMPARE(answer.header("referrer-policy"), QByteArray("no-referrer"));
            QCOMPARE(answer.body, QByteArray(quorvane::texts::kReturnPage));
            // Two line feeds and none at the end show that the three-line page arrives byte for
            // byte.
            QCOMPARE(answer.body.count('\n'), 2);
            QVERIFY(!answer.body.endsWith('\n'));
        } else {
            QVERIFY(answer.body.isEmpty());
        }
        // A row with an empty settles column must never reach the callback.
        QCOMPARE(settled, settles.isEmpty() ? 0 : 1);
        if (settles == QLatin1String("error")) QVERIFY(!members);
        if (settled == 1 && settles != QLatin1String("error")) {
            QVERIFY(members);
            QCOMPARE(sound::argString(*members, "status", {}), settles.toStdString());
            // Every settling row sends kCode unchanged, so the code always compares to it.
            QCOMPARE(sound::argString(*members, "code", {}), kCode.toStdString());
        }
    }

    // The first settling return wins; later ones, even an error, only get the page.
    void firstReturnWins() {
        SteamListener listener;
        QVERIFY(listener.listen());
        QList<std::optional<sound::ValueMap>> settled;
        listener.onCallback([&](std::optional<sound::ValueMap> given) { settled.append(given); });
        const quint16 port = listener.port();
        QCOMPARE(navigate(port, "/steam?status=ok&code=0123" + kCode.mid(4)).status, 200);
        // Later returns still get 200, but the callback list stays at one entry, from the first
        // "ok".
        QCOMPARE(navigate(port, "/steam?status=error").status, 200);
        QCOMPARE(navigate(port, "/steam?status=pending&code=" + kCode).status, 200);
        QCOMPARE(settled.size(), 1);
        QCOMPARE(sound::argString(*settled.front(), "status", {}), std::string("ok"));
    }

    // Closing drops an open connection and frees the port at once.
    void closeDropsConnectionsAndFreesThePort() {
        SteamListener listener;
        QVERIFY(listener.listen());
        const quint16 port = listener.port();
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(idle.state(), QAbstractSocket::ConnectedState);
        // Gives the listener's event loop time to accept, so close() has an open socket to abort.
        QTest::qWait(20);  // accepted on the listener's side

        listener.close();
        QCOMPARE(listener.port(), quint16(0));
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        // Refused rather than left waiting, which shows the listening socket itself is closed.
        QVERIFY(!late.waitForConnected(2000));
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
    }

    // A connection that keeps sending is dropped before the HTTP layer holds it all.
    void floodingConnectionIsDropped() {
        SteamListener listener;
        QVERIFY(listener.listen());
        const quint16 port = listener.port();
        // Each pad line is 71 to 74 bytes, so 2000 of them pass 140000 bytes, well over the 64 KiB
        // cap; status 0 means the connection ended without an answer.
        QByteArray flood =
            "GET /steam?status=error HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\n";
        for (int i = 0; i < 2000; ++i)
            flood += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(60, 'p') + "\r\n";
        flood += "\r\n";
        bool settled = false;
        listener.onCallback([&](std::optional<sound::ValueMap>) { settled = true; });
        QCOMPARE(rawExchange(port, flood).status, 0);
        QVERIFY(!settled);
        // The dropped connection no longer counts against the cap, so the next navigation is
        // served.
        QCOMPARE(navigate(port, "/steam?status=error").status, 200);
    }

    // Eight silent connections are all the listener keeps open: a ninth, and the browser's own,
    // are closed at once until the idle limit has closed the silent ones.
    void connectionsAreCappedAndSilentOnesClosed() {
        using namespace std::chrono_literals;
        // A short idle limit keeps the wait for the silent sockets brief.
        SteamListener listener(nullptr, 1500ms);
        QVERIFY(listener.listen());
        const quint16 port = listener.port();
        bool settled = false;
        listener.onCallback([&](std::optional<sound::ValueMap>) { settled = true; });

        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 8; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(silent.back()->waitForConnected(5000));
        }
        // One of them sends all of a request but its last line break.
        silent.front()->write("GET /steam?status=error HTTP/1.1\r\nHost: 127.0.0.1:" +
                              QByteArray::number(port) + "\r\n");
        const auto open = [&silent] {
            return std::count_if(silent.begin(), silent.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        };
        // The ninth connection is closed as soon as it is accepted, so navigate reads no answer
        // while all eight silent ones stay open.
        QCOMPARE(navigate(port, "/steam?status=error").status, 0);
        QCOMPARE(open(), 8);

        // Each silent socket is aborted by its own 1.5 s timer, well inside the 10 s allowed.
        QTRY_COMPARE_WITH_TIMEOUT(open(), 0, 10000);
        QVERIFY(!settled);
        // With the closed sockets pruned, the browser's connection gets a place, is served and
        // settles.
        QCOMPARE(navigate(port, "/steam?status=error").status, 200);
        QVERIFY(settled);
    }

    void statusMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<QString>("message");
        using namespace quorvane::texts;
        const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
        // 409 is the only status whose message depends on hasAccount; every status not listed, 302
        // included, gets the service-failed text.
        QTest::newRow("409 creating") << 409 << false << text(kNumberRegistered);
        QTest::newRow("409 linking") << 409 << true << text(kAlreadyLinked);
        for (int status : {400, 401, 403})
            QTest::addRow("%d", status) << status << false << text(kSteamDetailsRefused);
        QTest::newRow("429") << 429 << true << text(kTooManyAttempts);
        for (int status : {302, 404, 500, 503})
            QTest::addRow("%d", status) << status << false << text(kSteamServiceFailed);
    }
    void statusMessages() {
        QFETCH(int, status);
        QFETCH(bool, hasAccount);
        QFETCH(QString, message);
        QCOMPARE(quorvane::steamStatusMessage(status, hasAccount), message);
    }

    void textsKeepTheirZeroWidthNonJoiners() {
        // The texts' source file is read as UTF-8; any word firstUnjoinedWord reports fails the
        // check and is printed.
        QFile table(QV_STEAM_TEXTS);
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(table.readAll());
        const QString unjoined = quorvane::testing::firstUnjoinedWord(source);
        QVERIFY2(unjoined.isEmpty(), qPrintable(unjoined));
        // Each listed word is written with a zero-width non-joiner and must appear in the source
        // exactly as written.
        for (const char* word :
             {"ثبت‌نام", "تلاش‌ها", "به‌صورت", "پنج‌رقمی"})
            QVERIFY(source.contains(QString::fromUtf8(word)));
    }
};

// Runs the suite with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(SteamListenerTest)
#include "steam_listener_test.moc"
