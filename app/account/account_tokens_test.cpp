// The strict readings of outside input: UTF-8, base64url, tokens, the access token's expiry, the
// renewal delay, installation ids, and what the sign-in card accepts as typed.

#include "app/account/account_tokens.h"

#include <QFile>
#include <QTest>
#include <limits>

#include "app/account/sign_in_input.h"
#include "app/core/testing/persian_words.h"

using namespace quorvane::account;
using namespace std::chrono_literals;

namespace {

// An access token whose payload is the given JSON text (header and signature are not read).
QString tokenWithPayload(const QByteArray& json) {
    // Builds a three-part token around json. The fixed first and third parts surround the JSON,
    // which is base64url-encoded without trailing '=', so accessExpiry relies on the padding
    // decodeBase64Url adds.
    return "eyJhbGciOiJIUzI1NiJ9." +
           QString::fromLatin1(
               json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           ".c2lnbmF0dXJl";
}

}  // namespace

// Data-driven cases: each slot ending in _data adds named rows, and the slot of the same name
// without it runs once per row, taking the columns by name with QFETCH.
class AccountTokensTest : public QObject {
    Q_OBJECT

  private slots:
    void utf8IsReadStrictly_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("strict");
        QTest::newRow("ascii") << QByteArray("{\"a\":1}") << true;
        QTest::newRow("persian") << QString::fromUtf8("ورود").toUtf8() << true;
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x8E\xA7") << true;
        // The mark's bytes are well-formed UTF-8, but a leading mark is refused anyway.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << false;
        // C0 can never lead a sequence, so the first byte already fails.
        QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF") << false;
        // E0 needs a second byte of at least A0; 80 would spell a code point below U+0800 in three
        // bytes.
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        // F4 allows a second byte only up to 8F; 90 would pass U+10FFFF.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        // E2 announces three bytes, but only two remain, so size - i < length.
        QTest::newRow("truncated") << QByteArray("ab\xE2\x82") << false;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << false;
        // E9 leads a three-byte sequence, but it is the last byte.
        QTest::newRow("latin-1") << QByteArray("caf\xE9") << false;
    }

    void utf8IsReadStrictly() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, strict);
        QCOMPARE(isStrictUtf8(bytes), strict);
    }

    void base64UrlRefusesWhatItCannotDecode_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("unpadded") << QByteArray("eyJleHAiOjF9") << true;
        // Three characters are padded with one '=' to four before decoding.
        QTest::newRow("padding added") << QByteArray("YWI") << true;
        QTest::newRow("padded") << QByteArray("YWI=") << true;
        QTest::newRow("url alphabet") << QByteArray("-_8") << true;
        // '+' and '/' are outside the url alphabet, and AbortOnBase64DecodingErrors turns them
        // into a failure.
        QTest::newRow("standard alphabet") << QByteArray("+/8") << false;
        // Five characters leave 5 % 4 = 1, which no encoding produces, so the text is refused
        // before decoding.
        QTest::newRow("impossible length") << QByteArray("YWJjZ") << false;
        // Since '=' is present, no padding is added, and the incomplete group fails to decode.
        QTest::newRow("short padding") << QByteArray("YQ=") << false;
        QTest::newRow("space") << QByteArray("YW I") << false;
    }

    void base64UrlRefusesWhatItCannotDecode() {
        QFETCH(QByteArray, text);
        QFETCH(bool, decodes);
        QCOMPARE(decodeBase64Url(text).has_value(), decodes);
    }

    void expiryIsReadOnlyFromASaneIntegerExp_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expiry");
        // 1893456000 s times 1,000 gives 1893456000000 ms.
        QTest::newRow("whole seconds")
            << tokenWithPayload(R"({"sub":"a","exp":1893456000})") << qint64(1893456000000);
        // 253402300799 is kLatestExpirySeconds, the largest accepted; the next row's value is one
        // more and is refused.
        QTest::newRow("last second of 9999")
            << tokenWithPayload(R"({"exp":253402300799})") << qint64(253402300799000);
        QTest::newRow("beyond 9999") << tokenWithPayload(R"({"exp":253402300800})") << qint64(0);
        // The largest 64-bit integer reads as an integer but is over the limit, so the
        // multiplication is never reached.
        QTest::newRow("64-bit overflow")
            << tokenWithPayload(R"({"exp":9223372036854775807})") << qint64(0);
        // With integers kept, a number written with an exponent or a fraction point is not
        // std::int64_t, even when its value is whole.
        QTest::newRow("huge double") << tokenWithPayload(R"({"exp":1e300})") << qint64(0);
        QTest::newRow("fraction") << tokenWithPayload(R"({"exp":1893456000.5})") << qint64(0);
        QTest::newRow("written as double")
            << tokenWithPayload(R"({"exp":1893456000.0})") << qint64(0);
        QTest::newRow("text") << tokenWithPayload(R"({"exp":"1893456000"})") << qint64(0);
        // The repeated name makes the unique-names parse throw, and the JsonError is caught as 0.
        QTest::newRow("exp given twice")
            << tokenWithPayload(R"({"exp":1893456000,"exp":1893456001})") << qint64(0);
        QTest::newRow("negative") << tokenWithPayload(R"({"exp":-5})") << qint64(0);
        QTest::newRow("missing") << tokenWithPayload(R"({"iat":1})") << qint64(0);
        QTest::newRow("array") << tokenWithPayload(R"([1893456000])") << qint64(0);
        QTest::newRow("not json") << tokenWithPayload("exp=1893456000") << qint64(0);
        // The payload decodes, but it fails isStrictUtf8 before any parsing.
        QTest::newRow("byte-order mark")
            << tokenWithPayload("\xEF\xBB\xBF{\"exp\":1893456000}") << qint64(0);
        // Without a '.', the split yields one part, fewer than the two needed.
        QTest::newRow("one part") << QString("eyJleHAiOjE4OTM0NTYwMDB9") << qint64(0);
        QTest::newRow("bad base64") << QString("a.eyJleHAiOjE4OTM0NTYwMDB9!.c") << qint64(0);
    }

    void expiryIsReadOnlyFromASaneIntegerExp() {
        QFETCH(QString, token);
        QFETCH(qint64, expiry);
        QCOMPARE(accessExpiry(token), expiry);
    }

    void renewalDelayIsThirtySecondsBeforeExpiryWithinOneSecondAndOneDay_data() {
        QTest::addColumn<qint64>("expiry");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("delay");
        constexpr qint64 now = 1'800'000'000'000;
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        // 20,000 - 30,000 = -10,000 ms, which is raised to the 1,000 ms floor.
        QTest::newRow("expires in 20 s") << now + 20'000 << now << qint64(1'000);
        // 3,600,000 - 30,000 = 3,570,000 ms, inside both bounds.
        QTest::newRow("expires in one hour") << now + 3'600'000 << now << qint64(3'570'000);
        QTest::newRow("expired") << now - 5'000 << now << qint64(1'000);
        // 604,800,000 - 30,000 ms is over a day, so it is cut to 86,400,000.
        QTest::newRow("a week") << now + 7 * 86'400'000LL << now << qint64(86'400'000);
        // max - min overflows, so remaining saturates to max; less 30,000 it is still over a day.
        QTest::newRow("extremes, future") << max << min << qint64(86'400'000);
        // min - max saturates to min; taking 30,000 more would wrap, so the delay is min, and it
        // is then raised to the floor.
        QTest::newRow("extremes, past") << min << max << qint64(1'000);
    }

    void renewalDelayIsThirtySecondsBeforeExpiryWithinOneSecondAndOneDay() {
        QFETCH(qint64, expiry);
        QFETCH(qint64, now);
        QFETCH(qint64, delay);
        QCOMPARE(renewalDelay(expiry, now).count(), delay);
    }

    void tokensArePrintableAsciiAndRefreshTokensFitTheStore_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("token_");
        QTest::addColumn<bool>("refresh");
        // Every character from 0x21 to 0x7E counts, '/', '+', '=' and '~' included.
        QTest::newRow("plain") << QString("a.b-c_d~e/f+g=") << true << true;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("space") << QString("ab cd") << false << false;
        QTest::newRow("line break") << QString("abcd\n") << false << false;
        QTest::newRow("non-ascii") << QString::fromUtf8("abcé") << false << false;
        // The length check counts characters, which equal bytes for ASCII; 4097 characters is
        // still token text but is too long to keep.
        QTest::newRow("4096 bytes") << QString(4096, 'r') << true << true;
        QTest::newRow("4097 bytes") << QString(4097, 'r') << true << false;
    }

    void tokensArePrintableAsciiAndRefreshTokensFitTheStore() {
        QFETCH(QString, token);
        QFETCH(bool, token_);
        QFETCH(bool, refresh);
        QCOMPARE(isTokenText(token), token_);
        QCOMPARE(isRefreshToken(token), refresh);
    }

    void installIdsAreThirtyTwoLowerCaseHexDigits() {
        QVERIFY(isInstallId("0123456789abcdef0123456789abcdef"));
        QVERIFY(!isInstallId("0123456789ABCDEF0123456789abcdef"));
        QVERIFY(!isInstallId("0123456789abcdef0123456789abcde"));
        QVERIFY(!isInstallId("0123456789abcdef0123456789abcdef0"));
        QVERIFY(!isInstallId("0123456789abcdef0123456789abcdef\n"));
        const QString first = newInstallId();
        QVERIFY(isInstallId(first));
        // Two fresh ids collide with probability 16^-32, so they are expected to differ on every
        // run.
        QVERIFY(first != newInstallId());
    }

    void typedDigitsAreNormalisedAndPatternsAnchored_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<bool>("code");
        // U+06F0-U+06F9 map through their low four bits, giving 09123456789: a mobile number, not
        // a code.
        QTest::newRow("persian digits")
            << QString::fromUtf8("۰۹۱۲۳۴۵۶۷۸۹") << "09123456789" << true << false;
        // trimmed() removes the outer spaces before the digits are mapped.
        QTest::newRow("arabic-indic digits, spaces around")
            << QString::fromUtf8(" ٠٩١٢٣٤٥٦٧٨٩ ") << "09123456789" << true << false;
        QTest::newRow("ten digits") << "9123456789"
                                    << "9123456789" << false << false;
        // '+' is kept as typed, so the prefixed form fails the pattern.
        QTest::newRow("country prefix") << "+989123456789"
                                        << "+989123456789" << false << false;
        QTest::newRow("space inside") << "0912 3456789"
                                      << "0912 3456789" << false << false;
        QTest::newRow("five-digit code") << QString::fromUtf8("۱۲۳۴۵") << "12345" << false << true;
        // Four and six digits both miss the exact five-digit pattern.
        QTest::newRow("four-digit code") << "1234"
                                         << "1234" << false << false;
        QTest::newRow("six-digit code") << "123456"
                                        << "123456" << false << false;
    }

    void typedDigitsAreNormalisedAndPatternsAnchored() {
        QFETCH(QString, typed);
        QFETCH(QString, normalised);
        QFETCH(bool, mobile);
        QFETCH(bool, code);
        QCOMPARE(normaliseDigits(typed), normalised);
        QCOMPARE(isMobileNumber(normalised), mobile);
        QCOMPARE(isSmsCode(normalised), code);
    }

    void patternsRefuseATrailingLineBreak() {
        // The whole string must match, so a final line break is not absorbed.
        QVERIFY(!isMobileNumber("09123456789\n"));
        QVERIFY(!isSmsCode("12345\n"));
    }

    // Every Persian word that needs a zero-width non-joiner carries it.
    void textsKeepTheirZeroWidthNonJoiners() {
        // QV_ACCOUNT_TEXTS is a build definition naming the file read here; the test fails if it
        // cannot be opened.
        QFile table(QV_ACCOUNT_TEXTS);
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(table.readAll());
        // Any word returned is printed as the failure message; an empty result passes.
        const QString unjoined = quorvane::testing::firstUnjoinedWord(source);
        QVERIFY2(unjoined.isEmpty(), qPrintable(unjoined));
        // Spot checks: each of these words must appear with U+200C between its parts.
        QVERIFY(source.contains(QString::fromUtf8("درخواست\u200cها")));
        QVERIFY(source.contains(QString::fromUtf8("ثبت\u200cنام")));
        QVERIFY(source.contains(QString::fromUtf8("پنج\u200cرقمی")));
        QVERIFY(source.contains(QString::fromUtf8("می\u200cشود")));
    }
};

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(AccountTokensTest)
#include "account_tokens_test.moc"
