// What a coroutine may build inside a co_await expression. GCC 12 destroys a lambda made there
// twice (a double free when it holds a string) and refuses a braced list, so both are made in a
// statement of their own; every other temporary (strings, values by copy and by reference, a call
// nested in another's arguments) is destroyed exactly once, also when the call throws. Run under
// the asan preset too: a second destruction of heap memory is an error there.
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Counts the objects alive and made, so that a test sees each destroyed once.
struct Counted {
    static inline int alive = 0;
    static inline int made = 0;

    explicit Counted(int value) : value(value) { ++alive, ++made; }
    Counted(const Counted& other) : value(other.value) { ++alive, ++made; }
    Counted(Counted&& other) noexcept : value(other.value) { ++alive, ++made; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }

    int value;
};

using Body = std::map<std::string, Counted>;

// Suspends for a turn of the event loop, as a reply does.
QCoro::Task<> nextTurn() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

QCoro::Task<int> request(QString path, Body body, std::optional<QString> access = std::nullopt) {
    co_await nextTurn();
    if (path == QLatin1String("/refused")) throw std::runtime_error("refused");
    co_return static_cast<int>(body.size()) + (access ? 1 : 0);
}

QCoro::Task<int> fetch(QUrl url, std::function<void(const Counted&)> eachChunk) {
    co_await nextTurn();
    eachChunk(Counted(1));
    co_return url.isValid() ? 1 : 0;
}

QCoro::Task<int> byValue(Counted counted) {
    co_await nextTurn();
    co_return counted.value;
}

QCoro::Task<int> byReference(const Counted& counted) {
    co_await nextTurn();
    co_return counted.value;
}

Body bodyOf(const char* key, int value) {
    Body body;
    body.emplace(key, Counted(value));
    return body;
}

}  // namespace

class CoroutineTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { Counted::alive = Counted::made = 0; }

    void temporariesOfAwaitedCallsAreDestroyedOnce() {
        int sum = 0;
        int seen = 0;
        auto run = [&]() -> QCoro::Task<> {
            sum += co_await request(QStringLiteral("/code"), bodyOf("phone", 1));
            const QString access = QStringLiteral("token");
            sum += co_await request(QStringLiteral("/link"), bodyOf("code", 2), access);
            const auto eachChunk = [&seen, kept = Counted(4)](const Counted& chunk) {
                seen += chunk.value + kept.value;
            };
            sum += co_await fetch(QUrl(QString::fromStdString(std::string("https://a.test/f"))),
                                  eachChunk);
            sum += co_await byValue(Counted(co_await byReference(Counted(3))));
            if (co_await byValue(Counted(2)) == 2) ++sum;
            sum += co_await byValue(Counted(1)) > 0 ? co_await byValue(Counted(5)) : 0;
        };
        QCoro::waitFor(run());
        QCOMPARE(sum, 1 + 2 + 1 + 3 + 1 + 5);
        QCOMPARE(seen, 5);
        QVERIFY(Counted::made > 0);
        QCOMPARE(Counted::alive, 0);
    }

    void aThrowingCallDestroysItsTemporariesOnce() {
        bool refused = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await request(QStringLiteral("/refused"), bodyOf("code", 1),
                                 QString(QStringLiteral("token")));
            } catch (const std::runtime_error&) {
                refused = true;
            }
        };
        QCoro::waitFor(run());
        QVERIFY(refused);
        QCOMPARE(Counted::alive, 0);
    }
};

QTEST_GUILESS_MAIN(CoroutineTest)
#include "coroutine_test.moc"
