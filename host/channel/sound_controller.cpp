#include "host/channel/sound_controller.h"

#include <exception>

#include "host/channel/arguments.h"

namespace sound {
namespace {

Value settingsMethod(SoundController& controller, const ValueMap& arguments) {
    applySettings(controller.engine(), settingsFromArguments(arguments));
    return Value();
}

// The host's methods. Methods not listed here get the not-implemented reply.
const MethodTable& methodTable() {
    static const MethodTable table = {
        {"settings", &settingsMethod},
    };
    return table;
}

}  // namespace

SoundController::SoundController(BinaryMessenger& messenger) : messenger_(messenger) {
    messenger_.setMessageHandler(channelName_,
                                 [this](std::span<const std::uint8_t> message, BinaryReply reply) {
                                     receiveMessage(message, std::move(reply));
                                 });
}

SoundController::~SoundController() {
    // First, so that no call reaches a controller that is being torn down. The overlay window,
    // the radar capture (thread, then stop event) and the engine thread follow, in that order.
    messenger_.removeMessageHandler(channelName_);
}

void dispatchMethodCall(const MethodTable& table, SoundController& controller,
                        const MethodCall& call, MethodResult& result) {
    static const ValueMap kNoArguments;
    const ValueMap& arguments =
        call.arguments.is<ValueMap>() ? call.arguments.as<ValueMap>() : kNoArguments;

    const auto row = table.find(call.method);
    if (row == table.end()) {
        result.notImplemented();
        return;
    }
    try {
        result.success(row->second(controller, arguments));
    } catch (const std::exception& error) {
        // Whatever the handler changed before failing stays changed.
        result.error(kSoundErrorCode, error.what(), Value());
    }
}

void SoundController::handleMethodCall(const MethodCall& call, MethodResult& result) {
    dispatchMethodCall(methodTable(), *this, call, result);
}

void SoundController::receiveMessage(std::span<const std::uint8_t> message, BinaryReply reply) {
    MethodResult result(std::move(reply));
    MethodCall call;
    try {
        call = decodeMethodCall(message);
    } catch (const CodecError&) {
        // Bytes that are not a method call name no method the host implements.
        result.notImplemented();
        return;
    }
    handleMethodCall(call, result);
}

}  // namespace sound
