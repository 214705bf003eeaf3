#include "channel/event_loop_messenger.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sound {

struct EventLoopMessenger::State : std::enable_shared_from_this<State> {
    // One end of the pair: its own handlers, and sending to the other end's.
    class End final : public BinaryMessenger {
      public:
        explicit End(State& state) : state_(state) {}

        void setMessageHandler(std::string_view channel, BinaryMessageHandler handler) override {
            handlers_.insert_or_assign(std::string(channel), std::move(handler));
        }
        void removeMessageHandler(std::string_view channel) override {
            const auto entry = handlers_.find(channel);
            if (entry != handlers_.end()) handlers_.erase(entry);
        }
        void send(std::string_view channel, std::span<const std::uint8_t> message,
                  BinaryReply reply) override {
            state_.enqueue(state_.peerOf(*this), channel, message, std::move(reply));
        }

        // The channel's handler as it stands now; empty when none is registered.
        BinaryMessageHandler handlerFor(std::string_view channel) const {
            const auto entry = handlers_.find(channel);
            return entry != handlers_.end() ? entry->second : BinaryMessageHandler();
        }

      private:
        State& state_;
        std::map<std::string, BinaryMessageHandler, std::less<>> handlers_;
    };

    // One message on its way to `target`'s handler.
    struct Delivery {
        End* target;
        std::string channel;
        Bytes message;
        BinaryReply reply;  // empty when the sender wants no reply
    };

    explicit State(PostTask postTask) : post(std::move(postTask)) {}

    End& peerOf(const End& end) { return &end == &host ? app : host; }

    void enqueue(End& target, std::string_view channel, std::span<const std::uint8_t> message,
                 BinaryReply reply) {
        pending.push_back(Delivery{&target, std::string(channel),
                                   Bytes(message.begin(), message.end()), std::move(reply)});
        schedulePumps();
    }

    // Keeps one posted turn per pending message; a turn that finds a handler running leaves its
    // message held, and the turns are posted again once that handler has returned.
    void schedulePumps() {
        while (pumpsPosted < pending.size()) {
            ++pumpsPosted;
            post([weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->pump();
            });
        }
    }

    void pump() {
        --pumpsPosted;
        if (closed || depth > 0 || pending.empty()) return;
        Delivery delivery = std::move(pending.front());
        pending.pop_front();
        // Keeps the state alive if the handler destroys the messenger.
        const auto keepAlive = shared_from_this();
        deliver(delivery);
        if (closed || depth > 0) return;
        runIdleTasks();
        if (!closed) schedulePumps();
    }

    void deliver(Delivery& delivery) {
        const BinaryMessageHandler handler = delivery.target->handlerFor(delivery.channel);
        if (!handler) {
            replyLater(std::move(delivery.reply), {});
            return;
        }
        ++depth;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth};
        handler(delivery.message, replyFor(std::move(delivery.reply)));
    }

    // The reply function handed to a handler: the first call posts the bytes to the sender.
    BinaryReply replyFor(BinaryReply reply) {
        if (!reply) return [](std::span<const std::uint8_t>) {};
        auto once = std::make_shared<BinaryReply>(std::move(reply));
        return [weak = weak_from_this(), once](std::span<const std::uint8_t> bytes) {
            const auto self = weak.lock();
            if (!self || !*once) return;
            self->replyLater(std::exchange(*once, nullptr), Bytes(bytes.begin(), bytes.end()));
        };
    }

    void replyLater(BinaryReply reply, Bytes bytes) {
        if (!reply) return;
        post([weak = weak_from_this(), reply = std::move(reply), bytes = std::move(bytes)] {
            const auto self = weak.lock();
            if (self && !self->closed) reply(bytes);
        });
    }

    void runIdleTasks() {
        while (!idleTasks.empty() && !closed && depth == 0) {
            std::function<void()> task = std::move(idleTasks.front());
            idleTasks.erase(idleTasks.begin());
            task();
        }
    }

    PostTask post;
    End host{*this};
    End app{*this};
    std::deque<Delivery> pending;  // sent, not yet delivered, in the order sent
    std::size_t pumpsPosted = 0;   // posted turns that have not run yet
    int depth = 0;                 // handlers on the stack
    std::vector<std::function<void()>> idleTasks;
    bool closed = false;  // the messenger is gone; nothing more is delivered
};

EventLoopMessenger::EventLoopMessenger(PostTask post)
    : state_(std::make_shared<State>(std::move(post))) {}

EventLoopMessenger::~EventLoopMessenger() {
    state_->closed = true;
    state_->pending.clear();
    state_->idleTasks.clear();
}

BinaryMessenger& EventLoopMessenger::hostEnd() {
    return state_->host;
}

BinaryMessenger& EventLoopMessenger::appEnd() {
    return state_->app;
}

bool EventLoopMessenger::dispatching() const {
    return state_->depth > 0;
}

void EventLoopMessenger::whenIdle(std::function<void()> task) {
    if (state_->depth == 0) {
        task();
        return;
    }
    state_->idleTasks.push_back(std::move(task));
}

}  // namespace sound
