/*
 * Builds a started SoundStudio for panel tests over a scripted host that answers every method it
 * may be asked with a harmless default. The constructor scripts those answers first, then creates
 * the studio and blocks on its init. Later, tests read the host's recorded calls through arguments
 * and lastArgument, and script a game in front through showGame and addSpectrum.
 */
#include "app/studio/testing/studio_rig.h"

#include <QCoro/QCoroTask>

#include "app/core/channel_values.h"

namespace quorvane::testing {

using namespace std::chrono_literals;

StudioRig::StudioRig() {
    // Every answer is scripted before the studio exists, so whatever init asks has a reply by the
    // time waitFor runs it to the end.
    host.answer("devices", sound::ValueList());
    for (const char* method : {"settings", "start", "stop", "analysis"})
        host.answer(method, sound::Value());
    host.answer(
        "status",
        values::arguments({{"active", false}, {"peak", 0.0}, {"reduction", 0.0}, {"error", ""}}));
    host.answer("gameRadar", sound::ValueMap());
    host.answer("windowsSpeakerSetup", true);
    host.answer("windowsGameMixer", true);
    host.answer("windowsSoundSettings", true);
    studio = std::make_unique<SoundStudio>(host, folder.path(), timers);
    QCoro::waitFor(studio->init());
}

std::vector<sound::Value> StudioRig::arguments(std::string_view method) const {
    std::vector<sound::Value> found;
    for (const sound::MethodCall& call : host.calls())
        if (call.method == method) found.push_back(call.arguments);
    return found;
}

const sound::Value* StudioRig::lastArgument(std::string_view method, std::string_view key) const {
    // Walks from the newest call backwards and stops at the first match. A method that was never
    // called gives nullptr.
    for (auto call = host.calls().rbegin(); call != host.calls().rend(); ++call)
        if (call->method == method) return values::field(call->arguments, key);
    return nullptr;
}

void StudioRig::showGame(sound::ValueMap reply, bool spectrum) {
    // "game" is filled in only when the caller left it out, so a test can still name its own game.
    if (!reply.contains(sound::Value("game"))) reply[sound::Value("game")] = "Counter-Strike 2";
    host.answer("gameRadar", reply);
    // Read before viewGameAudio changes the loop. When it was already running, no immediate poll
    // happens, so the clock is moved on to reach the next one.
    const bool polling = studio->radarPolling();
    studio->viewGameAudio(true, spectrum);  // polls at once when the loop was off
    if (polling) timers.advance(600ms);     // the next poll, whichever pace the loop runs at
}

void addSpectrum(sound::ValueMap& reply, double band, std::vector<double> levels) {
    // Ten bands at the same level, shared by the left and right spectrum.
    sound::ValueList bands(10, sound::Value(band));
    sound::ValueList stereo;
    for (double level : levels)
        stereo.emplace_back(level);
    reply[sound::Value("leftSpectrum")] = bands;
    reply[sound::Value("rightSpectrum")] = bands;
    reply[sound::Value("stereoLevels")] = stereo;
}

}  // namespace quorvane::testing
