/*
 * Connects the control channel to the host's audio, radar and shell services. The constructor
 * registers a handler that decodes each message into a MethodCall. dispatchMethodCall looks the
 * name up in a static table of synchronous and asynchronous handlers and answers the result once.
 * Synchronous handlers read arguments with the arg* helpers, call the engine, device catalogue,
 * radar or desktop through the controller's accessors, and return the success value. Asynchronous
 * ones keep a shared result and answer it later. The destructor unregisters first, then tears down
 * the overlay, the radar capture and the engine.
 */
#include "host/controller/sound_controller.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "channel/arguments.h"
#include "host/audio/device_catalogue.h"
#include "host/audio/routing_engine.h"
#include "host/base/wiped_bytes.h"
#include "host/controller/method_values.h"
#include "host/shell/desktop_methods.h"

namespace sound {
namespace {

Value devicesMethod(SoundController& controller, const ValueMap&) {
    return deviceListValue(listDevices(controller.audioSystem()));
}

Value windowsDefaultMethod(SoundController& controller, const ValueMap& arguments) {
    // A missing or non-string "id" reads as empty; the tests show the call then answers false and
    // makes no policy call.
    const std::string id = argString(arguments, "id", "");
    const bool capture = argBool(arguments, "capture", false);
    return setWindowsDefault(controller.audioSystem(), id, capture);
}

Value statusMethod(SoundController& controller, const ValueMap& arguments) {
    // The tests show that a plain status call also switches the analysis tap off, and that with
    // detail true the spectrum lists appear once the engine has run.
    return statusValue(buildStatus(controller.engine(), argBool(arguments, "detail", false)));
}

Value analysisMethod(SoundController& controller, const ValueMap& arguments) {
    setAnalysisTap(controller.engine(), argBool(arguments, "detail", false));
    return Value();
}

Value startMethod(SoundController& controller, const ValueMap& arguments) {
    // Every key is read strictly by its kind: an integer "demo" is not true, and a numeric "input"
    // reads as empty. The finished route is moved into startEngine.
    EngineRoute route;
    route.microphone = argBool(arguments, "microphone", false);
    route.demo = argBool(arguments, "demo", false);
    route.file = argString(arguments, "file", "");
    route.output = argString(arguments, "output", "");
    route.input = argString(arguments, "input", "");
    startEngine(controller.engine(), controller.audioSystem(), std::move(route));
    return Value();
}

Value stopMethod(SoundController& controller, const ValueMap&) {
    stopEngine(controller.engine());
    return Value();
}

Value settingsMethod(SoundController& controller, const ValueMap& arguments) {
    applySettings(controller.engine(), settingsFromArguments(arguments));
    return Value();
}

Value gameRadarMethod(SoundController& controller, const ValueMap& arguments) {
    return radarReplyValue(
        controller.radar().handle(controller.hostWindow(), radarRequestFromArguments(arguments)));
}

// Answers a session call on the UI thread, once its worker is done with it.
SessionAnswer answerSession(std::shared_ptr<MethodResult> result) {
    // The lambda owns the shared result, so it can answer after the dispatcher has returned. A
    // non-empty failure text wins over any bytes and becomes a "sound" error with no details.
    return [result = std::move(result)](std::span<const std::uint8_t> bytes,
                                        std::string_view failure) {
        if (!failure.empty()) {
            result->error(kSoundErrorCode, failure, Value());
            return;
        }
        // The session bytes are copied into a reply value for encoding, and that copy is wiped
        // right after success has sent it.
        Value reply(Bytes(bytes.begin(), bytes.end()));
        result->success(reply);  // a byte list always encodes
        wipeBytes(reply.as<Bytes>());
    };
}

void protectSessionMethod(SoundController& controller, const ValueMap& arguments,
                          std::shared_ptr<MethodResult> result) {
    // Unlike the unprotect path, the argument bytes are held in a WipedBytes owned by this frame
    // while protectSession runs.
    WipedBytes bytes(argBytes(arguments, "bytes"));
    protectSession(controller.desktop(), bytes.bytes, answerSession(std::move(result)));
}

void unprotectSessionMethod(SoundController& controller, const ValueMap& arguments,
                            std::shared_ptr<MethodResult> result) {
    unprotectSession(controller.desktop(), argBytes(arguments, "bytes"),
                     answerSession(std::move(result)));
}

Value openAccountMethod(SoundController& controller, const ValueMap&) {
    return openAccountPage(controller.desktop(), controller.hostWindow());
}

// Each page gets its own instance, so each of the three sound-page rows points to a separate plain
// function that fits the MethodHandler pointer type.
template <platform::SoundPage page>
Value soundPageMethod(SoundController& controller, const ValueMap&) {
    return openSoundPage(controller.desktop(), controller.hostWindow(), page);
}

Value hideWindowMethod(SoundController& controller, const ValueMap&) {
    requestHideWindow(controller.desktop());
    return Value();
}

Value pickFileMethod(SoundController& controller, const ValueMap&) {
    return pickWavFile(controller.desktop(), controller.hostWindow());
}

// The host's methods. Methods not listed here get the not-implemented reply.
const MethodTable& methodTable() {
    // The table is built on first use and shared by every controller. Lookup is an exact
    // string_view match, so "Settings" or "settings " finds no row. String literals keep the views
    // valid for the program's life.
    static const MethodTable table = {
        {"devices", &devicesMethod},
        {"windowsDefault", &windowsDefaultMethod},
        {"status", &statusMethod},
        {"analysis", &analysisMethod},
        {"start", &startMethod},
        {"stop", &stopMethod},
        {"settings", &settingsMethod},
        {"gameRadar", &gameRadarMethod},
        {"protectSession", &protectSessionMethod},
        {"unprotectSession", &unprotectSessionMethod},
        {"openAccount", &openAccountMethod},
        {"windowsSoundSettings", &soundPageMethod<platform::SoundPage::Settings>},
        {"windowsSpeakerSetup", &soundPageMethod<platform::SoundPage::SpeakerSetup>},
        {"windowsGameMixer", &soundPageMethod<platform::SoundPage::AppVolume>},
        {"hideWindow", &hideWindowMethod},
        {"pickFile", &pickFileMethod},
    };
    return table;
}

}  // namespace

SoundController::SoundController(BinaryMessenger& messenger,
                                 std::unique_ptr<platform::AudioSystem> audioSystem,
                                 GameRadarPlatform radar, platform::WindowHandle hostWindow,
                                 DesktopServices desktop)
    : messenger_(messenger),
      audioSystem_(std::move(audioSystem)),
      radar_(std::move(radar)),
      hostWindow_(hostWindow),
      desktop_(std::move(desktop)) {
    // The check runs before the handler is registered, so a null audio system fails construction
    // without leaving a handler pointing at this.
    if (!audioSystem_) throw std::invalid_argument("SoundController needs an audio system");
    // The lambda captures this, so the destructor must remove the handler before any member is
    // destroyed.
    messenger_.setMessageHandler(channelName_,
                                 [this](std::span<const std::uint8_t> message, BinaryReply reply) {
                                     receiveMessage(message, std::move(reply));
                                 });
}

SoundController::~SoundController() {
    // First, so that no call reaches a controller that is being torn down. The overlay window,
    // the radar capture (thread, then stop event) and the engine thread follow, in that order.
    messenger_.removeMessageHandler(channelName_);
    try {
        radar_.destroyOverlay();
        radar_.stopCapture();
    } catch (const std::exception&) {
        // Only a failing join lands here; the engine must still be stopped.
    }
    try {
        stopEngine(engine_);
    } catch (const std::exception&) {
        // Only a failing join lands here; nothing more can be done while being destroyed.
    }
}

void dispatchMethodCall(const MethodTable& table, SoundController& controller,
                        const MethodCall& call, MethodResult& result) {
    // A static empty map gives handlers a reference that outlives the call; null, list, number and
    // string arguments all get it.
    static const ValueMap kNoArguments;
    const ValueMap& arguments =
        call.arguments.is<ValueMap>() ? call.arguments.as<ValueMap>() : kNoArguments;

    const auto row = table.find(call.method);
    if (row == table.end()) {
        result.notImplemented();
        return;
    }
    // Encoding the returned value can also throw inside success, for example on nesting that is
    // too deep; that failure too becomes a "sound" error, as the dispatch test shows.
    if (const auto* now = std::get_if<MethodHandler>(&row->second)) {
        try {
            result.success((*now)(controller, arguments));
        } catch (const std::exception& error) {
            // Whatever the handler changed before failing stays changed.
            result.error(kSoundErrorCode, error.what(), Value());
        }
        return;
    }
    // Shared, so that a failure raised after the handler has made its answer still finds the
    // result here; answering an answered result does nothing.
    const auto later = std::make_shared<MethodResult>(std::move(result));
    try {
        std::get<AsyncMethodHandler>(row->second)(controller, arguments, later);
    } catch (const std::exception& error) {
        later->error(kSoundErrorCode, error.what(), Value());
    }
}

void SoundController::handleMethodCall(const MethodCall& call, MethodResult& result) {
    dispatchMethodCall(methodTable(), *this, call, result);
}

void SoundController::sendWindowVisible(bool visible) {
    // No reply callback is passed, because the app's answer is never read.
    messenger_.send(channelName_, encodeMethodCall("windowVisible", visible), nullptr);
}

void SoundController::receiveMessage(std::span<const std::uint8_t> message, BinaryReply reply) {
    MethodResult result(std::move(reply));
    MethodCall call;
    try {
        // Only CodecError is caught here; the not-implemented answer goes out before any table
        // lookup.
        call = decodeMethodCall(message);
    } catch (const CodecError&) {
        // Bytes that are not a method call name no method the host implements.
        result.notImplemented();
        return;
    }
    handleMethodCall(call, result);
}

}  // namespace sound
