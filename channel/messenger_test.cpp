#include "channel/messenger.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sound {
namespace {

// Collects every reply a MethodResult sends.
struct ReplyLog {
    std::vector<Bytes> replies;

    BinaryReply recorder() {
        return [this](std::span<const std::uint8_t> reply) {
            replies.emplace_back(reply.begin(), reply.end());
        };
    }
};

TEST(MethodResult, SendsOnlyTheFirstReply) {
    ReplyLog log;
    {
        MethodResult result(log.recorder());
        result.success(1);
        result.error("sound", "late");
        result.notImplemented();
        EXPECT_TRUE(result.replied());
    }
    ASSERT_EQ(log.replies.size(), 1u);
    EXPECT_EQ(decodeEnvelope(log.replies[0]).value, Value(1));
}

TEST(MethodResult, SendsNotImplementedWhenDroppedUnanswered) {
    ReplyLog log;
    { MethodResult result(log.recorder()); }
    ASSERT_EQ(log.replies.size(), 1u);
    EXPECT_TRUE(log.replies[0].empty());
}

TEST(MethodResult, MovingHandsOverTheOneReply) {
    ReplyLog first;
    ReplyLog second;
    {
        MethodResult result(first.recorder());
        MethodResult moved(std::move(result));
        MethodResult other(second.recorder());
        // Assigning over an unanswered result answers its call before taking the new one.
        other = std::move(moved);
        EXPECT_EQ(second.replies.size(), 1u);
        other.success("done");
    }
    ASSERT_EQ(first.replies.size(), 1u);
    EXPECT_EQ(decodeEnvelope(first.replies[0]).value, Value("done"));
    EXPECT_EQ(second.replies.size(), 1u);
}

TEST(MethodResult, StaysUnansweredWhenTheValueCannotBeEncoded) {
    ReplyLog log;
    MethodResult result(log.recorder());
    Value deep = 1;
    for (std::size_t i = 0; i <= kMaxNestingDepth; ++i)
        deep = ValueList{deep};
    EXPECT_THROW(result.success(deep), CodecError);
    EXPECT_FALSE(result.replied());
    result.error("sound", "Too deep");
    ASSERT_EQ(log.replies.size(), 1u);
    EXPECT_EQ(decodeEnvelope(log.replies[0]).errorMessage, "Too deep");
}

class MethodChannelTest : public ::testing::Test {
  protected:
    // Installs a handler that answers every call through handle.
    template <typename Handle>
    void answerWith(Handle handle) {
        messenger.setMessageHandler(
            "test", [handle](std::span<const std::uint8_t> message, BinaryReply reply) {
                MethodResult result(std::move(reply));
                handle(decodeMethodCall(message), result);
            });
    }

    InProcessMessenger messenger;
    MethodChannel channel{messenger, "test"};
};

TEST_F(MethodChannelTest, DeliversTheCallAndReturnsTheSuccessValue) {
    std::optional<MethodCall> received;
    answerWith([&received](const MethodCall& call, MethodResult& result) {
        received = call;
        result.success(ValueList{call.arguments, "echo"});
    });
    const Value arguments = ValueMap{{Value("detail"), true}};
    EXPECT_EQ(channel.invoke("status", arguments), Value(ValueList{arguments, "echo"}));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->method, "status");
}

TEST_F(MethodChannelTest, RaisesErrorRepliesWithTheirCodeMessageAndDetails) {
    answerWith([](const MethodCall&, MethodResult& result) {
        result.error("sound", "Cannot list Windows audio devices", 5);
    });
    try {
        channel.invoke("devices");
        FAIL() << "no error";
    } catch (const MethodCallError& error) {
        EXPECT_EQ(error.code(), "sound");
        EXPECT_EQ(error.message(), "Cannot list Windows audio devices");
        EXPECT_EQ(error.details(), Value(5));
    }
}

TEST_F(MethodChannelTest, RaisesNotImplementedForUnhandledCallsAndChannels) {
    answerWith([](const MethodCall&, MethodResult&) {});  // drops the result unanswered
    EXPECT_THROW(channel.invoke("anything"), MethodNotImplemented);

    MethodChannel nobody(messenger, "no handler here");
    EXPECT_THROW(nobody.invoke("anything"), MethodNotImplemented);
    EXPECT_EQ(nobody.invokeForReply("anything").kind, MethodReply::Kind::kNotImplemented);
}

TEST_F(MethodChannelTest, ComplainsWhenTheReplyComesAfterSendReturns) {
    BinaryReply kept;
    messenger.setMessageHandler(
        "test", [&kept](std::span<const std::uint8_t>, BinaryReply reply) { kept = reply; });
    EXPECT_THROW(channel.invoke("later"), std::logic_error);
    kept(encodeSuccessEnvelope(1));  // arrives late and harms nothing
}

TEST_F(MethodChannelTest, LetsAHandlerRemoveItselfWhileItRuns) {
    answerWith([this](const MethodCall&, MethodResult& result) {
        messenger.removeMessageHandler("test");
        result.success(true);
    });
    EXPECT_EQ(channel.invoke("once"), Value(true));
    EXPECT_FALSE(messenger.hasHandler("test"));
    EXPECT_THROW(channel.invoke("twice"), MethodNotImplemented);
}

}  // namespace
}  // namespace sound
