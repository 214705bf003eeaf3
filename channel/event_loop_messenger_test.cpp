#include "channel/event_loop_messenger.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace sound {
namespace {

// A hand-turned event loop: posted tasks wait until the test runs them.
class TestLoop {
  public:
    PostTask poster() {
        return [this](std::function<void()> task) { tasks_.push_back(std::move(task)); };
    }
    // Runs the task that was posted first; false when none is waiting.
    bool runOne() {
        if (tasks_.empty()) return false;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        return true;
    }
    void runAll() {
        while (runOne()) {
        }
    }
    std::size_t waiting() const { return tasks_.size(); }

  private:
    std::deque<std::function<void()>> tasks_;
};

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string textOf(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class EventLoopMessengerTest : public ::testing::Test {
  protected:
    // Installs on `end` a handler for "ch" that logs "<prefix><message>" and answers "re:<message>"
    // before returning.
    void echo(BinaryMessenger& end, const std::string& prefix) {
        end.setMessageHandler(
            "ch", [this, prefix](std::span<const std::uint8_t> message, BinaryReply reply) {
                log.push_back(prefix + textOf(message));
                reply(bytesOf("re:" + textOf(message)));
            });
    }
    // Sends `text` on "ch" from `end`, logging the reply as "reply <bytes>".
    void send(BinaryMessenger& end, const std::string& text) {
        end.send("ch", bytesOf(text), [this](std::span<const std::uint8_t> reply) {
            log.push_back("reply " + textOf(reply));
        });
    }

    TestLoop loop;
    EventLoopMessenger messenger{loop.poster()};
    std::vector<std::string> log;
};

TEST_F(EventLoopMessengerTest, DeliversAndRepliesOnLaterTurnsOnly) {
    echo(messenger.hostEnd(), "host got ");
    send(messenger.appEnd(), "devices");
    EXPECT_TRUE(log.empty()) << "delivered inside send";

    ASSERT_TRUE(loop.runOne());
    EXPECT_EQ(log, (std::vector<std::string>{"host got devices"}))
        << "the reply given inside the handler must wait for its own turn";

    loop.runAll();
    EXPECT_EQ(log, (std::vector<std::string>{"host got devices", "reply re:devices"}));
}

TEST_F(EventLoopMessengerTest, HostCallsReachTheAppEndsReceiver) {
    echo(messenger.appEnd(), "app got ");
    echo(messenger.hostEnd(), "host got ");
    messenger.hostEnd().send("ch", bytesOf("windowVisible"), nullptr);  // no reply wanted
    loop.runAll();
    EXPECT_EQ(log, (std::vector<std::string>{"app got windowVisible"}));
}

TEST_F(EventLoopMessengerTest, AChannelWithoutHandlerRepliesEmptyOnALaterTurn) {
    std::optional<Bytes> reply;
    messenger.appEnd().send("nobody", bytesOf("x"), [&reply](std::span<const std::uint8_t> r) {
        reply.emplace(r.begin(), r.end());
    });
    EXPECT_FALSE(reply);
    loop.runAll();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->empty());
}

TEST_F(EventLoopMessengerTest, AnswersALateReplyOnceAndLooksTheHandlerUpAtDelivery) {
    BinaryReply kept;
    messenger.hostEnd().setMessageHandler(
        "ch", [&kept](std::span<const std::uint8_t>, BinaryReply reply) { kept = reply; });
    send(messenger.appEnd(), "pickFile");
    send(messenger.appEnd(), "status");
    ASSERT_TRUE(loop.runOne());
    // Removed before the second message's turn: that one finds no handler.
    messenger.hostEnd().removeMessageHandler("ch");
    loop.runAll();
    EXPECT_EQ(log, (std::vector<std::string>{"reply "}));

    kept(bytesOf("a.wav"));
    kept(bytesOf("twice"));
    loop.runAll();
    EXPECT_EQ(log, (std::vector<std::string>{"reply ", "reply a.wav"}));
}

// The modal file dialog: its handler spins the event loop until the user closes it. Everything
// sent meanwhile, in either direction, waits for the handler to return and then arrives in order;
// replies to earlier calls still arrive during the dialog.
TEST_F(EventLoopMessengerTest, HoldsMessagesSentDuringAHandlersNestedLoop) {
    echo(messenger.appEnd(), "app got ");
    messenger.hostEnd().setMessageHandler(
        "ch", [this](std::span<const std::uint8_t> message, BinaryReply reply) {
            const std::string text = textOf(message);
            log.push_back("host got " + text);
            if (text == "pickFile") {
                EXPECT_TRUE(messenger.dispatching());
                send(messenger.appEnd(), "status");
                messenger.hostEnd().send("ch", bytesOf("windowVisible"), nullptr);
                send(messenger.appEnd(), "stop");
                loop.runAll();  // the dialog's own loop
                log.push_back("dialog closed");
            }
            reply(bytesOf("re:" + text));
        });
    send(messenger.appEnd(), "settings");
    send(messenger.appEnd(), "pickFile");
    ASSERT_TRUE(loop.runOne());  // "settings" is handled; its reply is posted
    loop.runAll();
    EXPECT_FALSE(messenger.dispatching());
    EXPECT_EQ(log,
              (std::vector<std::string>{"host got settings", "host got pickFile",
                                        "reply re:settings", "dialog closed", "reply re:pickFile",
                                        "host got status", "app got windowVisible", "host got stop",
                                        "reply re:status", "reply re:stop"}));
}

TEST_F(EventLoopMessengerTest, WhenIdleWaitsForTheRunningHandlerAndGoesBeforeHeldMessages) {
    messenger.whenIdle([this] { log.push_back("idle at once"); });
    messenger.hostEnd().setMessageHandler(
        "ch", [this](std::span<const std::uint8_t> message, BinaryReply reply) {
            log.push_back("host got " + textOf(message));
            if (textOf(message) == "pickFile") {
                send(messenger.appEnd(), "status");
                messenger.whenIdle([this] { log.push_back("quit"); });
                loop.runAll();
                log.push_back("dialog closed");
            }
            reply({});
        });
    send(messenger.appEnd(), "pickFile");
    loop.runAll();
    EXPECT_EQ(log, (std::vector<std::string>{"idle at once", "host got pickFile", "dialog closed",
                                             "quit", "reply ", "host got status", "reply "}));
}

TEST_F(EventLoopMessengerTest, NothingArrivesAfterTheMessengerIsGone) {
    TestLoop ownLoop;
    BinaryReply kept;
    {
        EventLoopMessenger gone(ownLoop.poster());
        gone.hostEnd().setMessageHandler(
            "ch", [this, &kept](std::span<const std::uint8_t>, BinaryReply r) {
                log.push_back("delivered");
                kept = r;
            });
        send(gone.appEnd(), "first");
        send(gone.appEnd(), "second");
        ASSERT_TRUE(ownLoop.runOne());
        kept(bytesOf("late"));
    }
    ownLoop.runAll();
    kept(bytesOf("later still"));
    ownLoop.runAll();
    EXPECT_EQ(log, (std::vector<std::string>{"delivered"}));
}

}  // namespace
}  // namespace sound
