#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "channel/codec.h"
#include "channel/messenger.h"
#include "host/audio/audio_engine.h"
#include "host/platform/audio_system.h"
#include "host/platform/foreground.h"
#include "host/radar/game_radar.h"
#include "host/shell/desktop_services.h"

namespace sound {

// The one channel between the app half and the host half.
inline constexpr std::string_view kSoundChannelName = "games.quorvane/sound";

// Error replies of every host method carry this code.
inline constexpr std::string_view kSoundErrorCode = "sound";

class SoundController;

// A row of the method table that answers at once: runs the operation and returns the success
// value. Errors are raised, never replied, so that the dispatcher alone answers the call.
using MethodHandler = Value (*)(SoundController& controller, const ValueMap& arguments);

// A row that answers later, on a later turn of the UI thread: it keeps `result` (shared with the
// dispatcher until it returns) and answers it exactly once when its work is done. What it raises
// before returning is answered at once, as for a synchronous row.
using AsyncMethodHandler = void (*)(SoundController& controller, const ValueMap& arguments,
                                    std::shared_ptr<MethodResult> result);

// Method name to handler; names match exactly and case-sensitively.
using MethodTable = std::map<std::string_view, std::variant<MethodHandler, AsyncMethodHandler>>;

// Answers one call from table exactly once: arguments that are not a map read as an empty map, a
// name outside the table gets not-implemented, and any error a handler raises becomes an error
// reply with code "sound", its message and no details. An asynchronous row takes `result` over
// (it is left answered or empty).
void dispatchMethodCall(const MethodTable& table, SoundController& controller,
                        const MethodCall& call, MethodResult& result);

// The host's end of the control channel: it owns the channel's method handler, the platform's
// audio system and the host-side audio state. Created on the UI thread once the messenger exists,
// destroyed there before it; all calls arrive on the UI thread, one at a time.
class SoundController {
  public:
    // Registers handleMethodCall on kSoundChannelName. `audioSystem` must not be null; `radar`
    // holds the radar's platform services (none: "gameRadar" always answers an empty map),
    // `hostWindow` is the program's main window (none for the command-line tool) and `desktop`
    // the services of the shell methods (see DesktopServices for what a missing one does).
    SoundController(BinaryMessenger& messenger, std::unique_ptr<platform::AudioSystem> audioSystem,
                    GameRadarPlatform radar = {},
                    platform::WindowHandle hostWindow = platform::kNoWindow,
                    DesktopServices desktop = {});
    // Removes the handler first, then stops the engine and waits for its thread; session calls
    // still out are then dropped (see SessionWorker) and answer nothing afterwards.
    ~SoundController();

    SoundController(const SoundController&) = delete;
    SoundController& operator=(const SoundController&) = delete;

    // Answers one call through the host's method table (see dispatchMethodCall).
    void handleMethodCall(const MethodCall& call, MethodResult& result);

    // Tells the app half that the main window was shown (true) or hidden (false): the host to app
    // call "windowVisible" with a bool, whose reply is not read.
    void sendWindowVisible(bool visible);

    AudioEngine& engine() noexcept { return engine_; }
    GameRadar& radar() noexcept { return radar_; }
    platform::WindowHandle hostWindow() const noexcept { return hostWindow_; }
    platform::AudioSystem& audioSystem() noexcept { return *audioSystem_; }
    DesktopServices& desktop() noexcept { return desktop_; }

  private:
    // Decodes one message of the channel and answers it.
    void receiveMessage(std::span<const std::uint8_t> message, BinaryReply reply);

    BinaryMessenger& messenger_;  // not owned; outlives the controller
    const std::string channelName_{kSoundChannelName};
    // Declared before the engine: the engine thread uses it until the engine is stopped.
    std::unique_ptr<platform::AudioSystem> audioSystem_;
    AudioEngine engine_;
    // The radar capture, its tracking record and the overlay window.
    GameRadar radar_;
    const platform::WindowHandle hostWindow_;
    // Session protection, openers, file picker and the window's close request.
    DesktopServices desktop_;
};

}  // namespace sound
