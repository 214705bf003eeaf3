/*
 * Drives MethodChannel against a ScriptedHost messenger whose delivery mode (at once, on a later
 * turn, held until released, or dropped) decides when and whether a reply reaches the channel, and
 * checks how each outcome reaches the awaiting coroutine. outcomeOf turns an awaited call into an
 * Outcome, so each test compares a fixed label instead of letting an exception leave
 * QCoro::waitFor. Owner stands in for a controller that is deleted, together with its channel,
 * while its await is still pending. Calls from the host go through setMethodCallHandler, and are
 * checked by the reply kind the host gets back.
 */
#include "app/core/method_channel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "app/core/testing/scripted_host.h"

using quorvane::MethodChannel;
using quorvane::MethodNoReply;
using quorvane::testing::ScriptedHost;
using namespace std::chrono_literals;

// Lets QTest::addColumn and QFETCH carry the delivery mode as a data column.
Q_DECLARE_METATYPE(ScriptedHost::Delivery)

namespace {

// How one awaited call ended, read without letting the exception escape the coroutine.
struct Outcome {
    std::optional<sound::Value> value;
    std::string failure;  // the kind of error raised, empty on success
    std::string code;     // an error reply's code
    std::optional<MethodNoReply::Reason> noReply;
};

// Each catch stores the label that the data rows expect; an exception of any other type leaves the
// task unhandled.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<sound::Value> call) {
    Outcome outcome;
    try {
        outcome.value = co_await call;
    } catch (const sound::MethodCallError& error) {
        outcome.failure = "error";
        outcome.code = error.code();
    } catch (const sound::MethodNotImplemented&) {
        outcome.failure = "notImplemented";
    } catch (const sound::CodecError&) {
        outcome.failure = "codec";
    } catch (const MethodNoReply& error) {
        outcome.failure = "noReply";
        outcome.noReply = error.reason();
    }
    co_return outcome;
}

// Wraps the previous value in a one-element list once per level, so depth 3 gives three lists
// around the default Value; the tests use it to go past the codec's nesting limit.
sound::Value nestedLists(int depth) {
    sound::Value value;
    for (int level = 0; level < depth; ++level)
        value = sound::ValueList{value};
    return value;
}

// A controller-like owner: keeps its channel as a member and awaits the host in a coroutine.
class Owner : public QObject {
  public:
    Owner(sound::BinaryMessenger& messenger, bool& resumed, bool& ranOn)
        : channel_(messenger), resumed_(resumed), ranOn_(ranOn) {}

    QCoro::Task<> load() {
        QPointer<Owner> self(this);
        bool& resumed = resumed_;  // test flags outlive the owner; members do not
        bool& ranOn = ranOn_;
        sound::Value devices;
        try {
            // The 50 ms time-out ends the wait even when the held reply never comes, because the
            // channel this member holds is destroyed with the owner and cannot end it.
            devices = co_await channel_.invoke("devices", {}, 50ms);
        } catch (const std::exception&) {
        }
        resumed = true;
        // After delete the QPointer reads null, so the coroutine leaves before it touches
        // devices_.
        if (!self) co_return;
        ranOn = true;
        devices_ = std::move(devices);
    }

  private:
    MethodChannel channel_;
    bool& resumed_;
    bool& ranOn_;
    sound::Value devices_;
};

}  // namespace

class MethodChannelTest : public QObject {
    Q_OBJECT

  private slots:
    void repliesReachTheAwaitingCaller_data() {
        QTest::addColumn<ScriptedHost::Delivery>("delivery");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("failure");

        // Each delivery mode is crossed with the four reply scripts, so every outcome is checked
        // both inside send and on a later turn.
        const std::pair<const char*, ScriptedHost::Delivery> deliveries[] = {
            {"at once", ScriptedHost::Delivery::kAtOnce},
            {"later turn", ScriptedHost::Delivery::kLaterTurn}};
        for (const auto& [name, delivery] : deliveries) {
            QTest::addRow("%s, success", name) << delivery << "success"
                                               << "";
            QTest::addRow("%s, error", name) << delivery << "error"
                                             << "error";
            // No answer is scripted for "devices" in this row; the expected outcome is
            // sound::MethodNotImplemented.
            QTest::addRow("%s, not implemented", name) << delivery << "none"
                                                       << "notImplemented";
            QTest::addRow("%s, malformed", name) << delivery << "malformed"
                                                 << "codec";
        }
    }

    void repliesReachTheAwaitingCaller() {
        QFETCH(ScriptedHost::Delivery, delivery);
        QFETCH(QString, reply);
        QFETCH(QString, failure);

        ScriptedHost host(delivery);
        const sound::Value devices = sound::ValueList{sound::ValueMap{{"id", "sink:cable"}}};
        if (reply == "success") host.answer("devices", devices);
        if (reply == "error") host.answerError("devices", "sound", "Cannot list audio devices");
        // Bytes the reply decoder rejects, so the await raises CodecError.
        if (reply == "malformed") host.answerBytes("devices", {0x00, 0xFF});
        MethodChannel channel(host);

        auto task = outcomeOf(channel.invoke("devices", sound::ValueMap{{"detail", true}}));
        // With at-once delivery the reply arrives inside send, so the whole task has finished
        // before invoke returns; on a later turn it stays pending until waitFor runs the event
        // loop.
        QCOMPARE(task.isReady(), delivery == ScriptedHost::Delivery::kAtOnce);
        const Outcome outcome = QCoro::waitFor(task);

        QCOMPARE(host.callCount("devices"), 1);
        // The host must see the arguments exactly as they were encoded.
        QCOMPARE(host.calls()[0].arguments, (sound::Value(sound::ValueMap{{"detail", true}})));
        QCOMPARE(QString::fromStdString(outcome.failure), failure);
        if (failure.isEmpty()) QCOMPARE(*outcome.value, devices);
        if (failure == "error") QCOMPARE(outcome.code, std::string("sound"));
    }

    void ownerDeletedDuringTheAwaitTouchesNothingAfterIt_data() {
        QTest::addColumn<bool>("replyComes");
        QTest::newRow("the reply comes") << true;
        QTest::newRow("the time-out ends the wait") << false;
    }

    void ownerDeletedDuringTheAwaitTouchesNothingAfterIt() {
        QFETCH(bool, replyComes);
        // Held delivery keeps every reply until releaseHeld, so the deletion below happens while
        // the coroutine is suspended.
        ScriptedHost host(ScriptedHost::Delivery::kHeld);
        host.answer("devices", sound::ValueList{});
        bool resumed = false;
        bool ranOn = false;
        auto* owner = new Owner(host, resumed, ranOn);

        owner->load();
        delete owner;  // its channel goes with it
        // In the first row the held reply resumes the coroutine; in the second only the deadline
        // timer can.
        if (replyComes) host.releaseHeld();

        // QTRY_VERIFY spins the event loop, which lets the 50 ms deadline fire in the time-out
        // row.
        QTRY_VERIFY(resumed);
        QVERIFY(!ranOn);
        // In the time-out row the call has already failed, so deliver sees it finished and drops
        // this reply.
        host.releaseHeld();  // a reply after the time-out finds nobody waiting
    }

    void timeOutEndsTheWaitAndALateReplyIsIgnored() {
        ScriptedHost host(ScriptedHost::Delivery::kHeld);
        host.answer("pickFile", "/tmp/late.wav");
        MethodChannel channel(host);

        // The reply stays held, so the 20 ms deadline is the only way the wait can end.
        const Outcome outcome = QCoro::waitFor(outcomeOf(channel.invoke("pickFile", {}, 20ms)));
        QCOMPARE(outcome.noReply, MethodNoReply::Reason::kTimedOut);

        // The late reply must be ignored without a second call and without resuming anyone.
        host.releaseHeld();
        QCOMPARE(host.callCount("pickFile"), 1);
    }

    void droppedCallEndsTheWait() {
        // Dropped delivery destroys the reply callback uncalled; the ReplySlot destructor queues
        // the kDropped failure, which waitFor's event loop then delivers.
        ScriptedHost host(ScriptedHost::Delivery::kDropped);
        MethodChannel channel(host);

        const Outcome outcome = QCoro::waitFor(outcomeOf(channel.invoke("status")));
        QCOMPARE(outcome.noReply, MethodNoReply::Reason::kDropped);
    }

    void callsThatCannotBeSentFailAtTheAwait() {
        ScriptedHost host(ScriptedHost::Delivery::kAtOnce);
        MethodChannel channel(host);

        // The argument is nested deeper than sound::kMaxNestingDepth, so encoding raises
        // CodecError; send stores it and it surfaces only at the await.
        const Outcome tooDeep = QCoro::waitFor(
            outcomeOf(channel.invoke("settings", nestedLists(sound::kMaxNestingDepth + 2))));
        QCOMPARE(tooDeep.failure, std::string("codec"));

        channel.close();
        const Outcome closed = QCoro::waitFor(outcomeOf(channel.invoke("stop")));
        QCOMPARE(closed.noReply, MethodNoReply::Reason::kClosed);
        // An empty call list also shows that the call which failed to encode never reached the
        // messenger.
        QVERIFY(host.calls().empty());
    }

    void hostCallsReachTheReceiver_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");

        const int success = int(sound::MethodReply::Kind::kSuccess);
        const int error = int(sound::MethodReply::Kind::kError);
        const int notImplemented = int(sound::MethodReply::Kind::kNotImplemented);
        QTest::newRow("answered") << "echo" << true << success << "";
        // The channel's wrapper catches the handler's exception and answers with the code "app".
        QTest::newRow("handler raises") << "raise" << true << error << "app";
        // Decoding fails before the handler runs, and the failure is answered with the same "app"
        // code.
        QTest::newRow("malformed call") << "echo" << false << error << "app";
        // No handler is installed, and the expected reply kind is not implemented with an empty
        // code.
        QTest::newRow("no receiver") << "none" << true << notImplemented << "";
    }

    void hostCallsReachTheReceiver() {
        QFETCH(QString, handler);
        QFETCH(bool, wellFormed);
        QFETCH(int, kind);
        QFETCH(QString, code);

        ScriptedHost host;
        MethodChannel channel(host);
        std::optional<sound::MethodCall> received;
        if (handler == "echo") {
            channel.setMethodCallHandler([&received](const sound::MethodCall& call) {
                received = call;
                return call.arguments;
            });
        }
        if (handler == "raise") {
            channel.setMethodCallHandler([](const sound::MethodCall&) -> sound::Value {
                throw std::runtime_error("Bad call");
            });
        }

        const sound::MethodReply reply =
            wellFormed ? host.callApp("windowVisible", false)
                       : host.callAppWithBytes(sound::Bytes{0x07, 0x00, 0x2A});

        QCOMPARE(int(reply.kind), kind);
        QCOMPARE(QString::fromStdString(reply.errorCode), code);
        // The echo handler returns the call's arguments, so the value false must come back
        // unchanged.
        if (kind == int(sound::MethodReply::Kind::kSuccess)) {
            QCOMPARE(received->method, std::string("windowVisible"));
            QCOMPARE(reply.value, sound::Value(false));
        }
    }

    void onlyTheChannelThatInstalledTheReceiverRemovesIt() {
        ScriptedHost host;
        MethodChannel receiving(host);
        receiving.setMethodCallHandler([](const sound::MethodCall&) { return sound::Value(); });
        { MethodChannel callingOnly(host); }
        QVERIFY(host.hasAppReceiver());

        // close() removes the receiver because this channel installed it.
        receiving.close();
        QVERIFY(!host.hasAppReceiver());
        // A closed channel ignores setMethodCallHandler, so no receiver comes back.
        receiving.setMethodCallHandler([](const sound::MethodCall&) { return sound::Value(); });
        QVERIFY(!host.hasAppReceiver());
    }
};

// The guiless main creates a QCoreApplication, which ReplySlot needs to queue the dropped failure
// and which the QTimer deadlines need.
QTEST_GUILESS_MAIN(MethodChannelTest)
#include "method_channel_test.moc"
