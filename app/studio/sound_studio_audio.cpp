// SoundStudio: devices, playback, the meter poll and Windows' sound settings.

#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "app/core/call_limits.h"
#include "app/core/channel_values.h"
#include "app/core/text.h"
#include "app/studio/sound_studio.h"
#include "app/studio/studio_texts.h"

namespace quorvane {

using namespace std::chrono_literals;

namespace {

// The meter is polled this often while the window is visible, and this often while it is hidden.
constexpr auto kMeterPeriod = 105ms;
constexpr auto kHiddenMeterPeriod = 3s;

// The "devices" reply as records: null is an empty list, entries without text "id" and "name"
// are skipped. Raises for a reply of another kind or an entry with a malformed state or form.
std::vector<AudioDevice> readDevices(const sound::Value& reply) {
    std::vector<AudioDevice> devices;
    if (reply.isNull()) return devices;
    if (!reply.is<sound::ValueList>()) throw DeviceEntryError();
    // Entries that AudioDevice::fromEntry turns down are skipped one by one, so a list with one
    // odd entry still yields the others.
    for (const sound::Value& entry : reply.as<sound::ValueList>())
        if (std::optional<AudioDevice> device = AudioDevice::fromEntry(entry))
            devices.push_back(std::move(*device));
    return devices;
}

// Two scans found the same devices: same ids, names, states, forms and default flags in the
// same order (the direction is not compared).
bool sameDevices(const std::vector<AudioDevice>& left, const std::vector<AudioDevice>& right) {
    // The four-iterator form compares lengths too: lists of different sizes differ, and the same
    // devices in another order also count as a change.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const AudioDevice& l, const AudioDevice& r) {
                          return l.id == r.id && l.name == r.name && l.state == r.state &&
                                 l.form == r.form && l.isDefault == r.isDefault;
                      });
}

// The file's name with its extension: the path's last part split at "/" and "\".
QString fileName(const QString& path) {
    // split always returns at least one part, so last() has something to return; "C:\music\a.wav"
    // gives "a.wav", and a path ending in a separator gives an empty name.
    return path.split(QRegularExpression(R"([/\\])")).last();
}

using quorvane::text;

}  // namespace

// At most one scan is in flight; a second call while one runs returns at once and is lost, so
// callers that need a full scan afterwards go through fullScan.
QCoro::Task<> SoundStudio::scan(bool quiet) {
    if (scanning_ || disposed_) co_return;
    scanning_ = true;
    // The reply may arrive after the controller is destroyed; self turns null then, and nothing
    // below may touch members.
    QPointer<SoundStudio> self(this);
    std::optional<std::vector<AudioDevice>> found;
    try {
        const sound::Value reply =
            co_await channel_.invoke("devices", calls::kNoArguments, calls::kHostTimeout);
        // A failed call, or a reply that readDevices rejects with an exception, leaves found
        // empty; that is what the failure branch below tests.
        found = readDevices(reply);
    } catch (const std::exception&) {
    }
    // scanning_ is cleared before the disposed check, so only a destroyed controller leaves it
    // set.
    if (!self) co_return;
    scanning_ = false;
    if (disposed_) co_return;

    if (!found) {
        if (!quiet) {
            error_ = text(texts::kDevicesUnavailable);
            emit stateChanged();
        }
    } else if (!quiet || !sameDevices(devices_, *found)) {
        devices_ = std::move(*found);
        if (!quiet) error_.reset();
        // The selected output, and with it the device tuning, may have changed.
        if (!active()) sendSettings();
        emit stateChanged();
    }
    // The follow-up runs after scanning_ is cleared, so the new scan is not refused as busy.
    if (fullScanAfterCurrent_) {
        fullScanAfterCurrent_ = false;
        scan();
    }
}

QCoro::Task<> SoundStudio::fullScan() {
    // A scan in flight may be quiet; the flag asks scan to run a full one as soon as it ends.
    if (scanning_) {
        fullScanAfterCurrent_ = true;
        co_return;
    }
    co_await scan();
}

std::optional<QString> SoundStudio::visibleDevice(const std::optional<QString>& id,
                                                  bool capture) const {
    if (!id) return std::nullopt;
    for (const AudioDevice& device : devices_)
        if (device.id == *id && device.capture == capture && device.usable()) return id;
    return std::nullopt;
}

std::optional<AudioDevice> SoundStudio::selectedOutput() const {
    for (const AudioDevice& device : devices_) {
        if (device.capture || !device.usable()) continue;
        // With an output chosen, only that id matches; a chosen id that is missing or unusable
        // gives none rather than falling back to the default.
        if (settings_.output ? device.id == *settings_.output : device.isDefault) return device;
    }
    return std::nullopt;
}

void SoundStudio::selectDevice(const std::optional<QString>& id, bool input) {
    if (active() || starting_) return;
    // An empty id is treated as no choice, which means the Windows default.
    const std::optional<QString> chosen = id && !id->isEmpty() ? id : std::nullopt;
    (input ? settings_.input : settings_.output) = chosen;
    error_.reset();
    changed();
}

void SoundStudio::selectMicrophone(const std::optional<QString>& id) {
    if (active() || starting_) return;
    settings_.microphone = id && !id->isEmpty() ? id : std::nullopt;
    changed();
}

QCoro::Task<> SoundStudio::play(PlayMode mode) {
    if (starting_ || disposed_) co_return;
    // Only a chosen output is checked here; with none chosen the host uses the default.
    if (settings_.output && !visibleDevice(settings_.output)) {
        error_ = text(texts::kOutputUnavailable);
        emit stateChanged();
        co_return;
    }
    std::optional<QString> microphone = settings_.microphone;
    // The default capture device stands in for an unchosen microphone; it matters only for monitor
    // mode.
    if (!microphone) {
        for (const AudioDevice& device : devices_)
            if (device.capture && device.usable() && device.isDefault) {
                microphone = device.id;
                break;
            }
    }
    if (mode == PlayMode::kMonitor && !visibleDevice(microphone, true)) {
        error_ = text(texts::kNoMicrophone);
        emit stateChanged();
        co_return;
    }
    if (mode == PlayMode::kRoute) {
        const std::optional<AudioDevice> output = selectedOutput();
        const std::optional<QString>& input = settings_.input;
        // Example: no output chosen and the default output has id "X"; an input of "X" is refused,
        // since the route would play into its own source.
        if (!visibleDevice(input) || (output && input == output->id) || input == settings_.output) {
            error_ = text(texts::kSeparateDevices);
            emit stateChanged();
            co_return;
        }
    }

    // Set before the first await, so a second play and any device change are refused until this
    // one ends.
    starting_ = true;
    error_.reset();
    emit stateChanged();
    QPointer<SoundStudio> self(this);
    std::optional<QString> failure;
    try {
        std::optional<QString> file;
        if (mode == PlayMode::kFile) {
            // No time-out: the user may keep the file dialog open as long as they like.
            const sound::Value picked = co_await channel_.invoke("pickFile", calls::kNoArguments);
            if (!self) co_return;
            file = values::text(&picked);
            // An empty path is read as a cancelled pick.
            if (!file || file->isEmpty()) file.reset();
        }
        if (disposed_ || (mode == PlayMode::kFile && !file)) {
            // A cancelled pick is no error; a page that went meanwhile starts nothing.
            starting_ = false;
            notify();
            co_return;
        }
        // The host gets the current profile before playback starts.
        co_await sendSettings();
        if (!self) co_return;
        if (disposed_) {
            starting_ = false;
            co_return;
        }
        // Only monitor and route modes send an input; other modes send a null value.
        const sound::Value input = mode == PlayMode::kMonitor ? values::textValue(microphone)
                                   : mode == PlayMode::kRoute ? values::textValue(settings_.input)
                                                              : sound::Value();
        const sound::Value startArguments =
            values::arguments({{"input", input},
                               {"output", values::textValue(visibleDevice(settings_.output))},
                               {"file", values::textValue(file)},
                               {"demo", mode == PlayMode::kDemo},
                               {"microphone", mode == PlayMode::kMonitor}});
        co_await channel_.invoke("start", startArguments, calls::kHostTimeout);
        if (!self) co_return;
        if (!disposed_) {
            switch (mode) {
                case PlayMode::kDemo:
                    sourceLabel_ = text(texts::kStudioSampleLabel);
                    break;
                case PlayMode::kMonitor:
                    sourceLabel_ = text(texts::kMicrophoneMonitorLabel);
                    break;
                case PlayMode::kRoute:
                    sourceLabel_ = text(texts::kWindowsSoundLabel);
                    break;
                case PlayMode::kFile:
                    sourceLabel_ = fileName(*file);
                    break;
            }
            // The meter must read active before scheduleMeter, which starts no timer otherwise;
            // the bump drops any meter reply from an earlier run.
            ++playGeneration_;
            meter_.set({true, 0.0, 0.0});
            scheduleMeter();
        }
    } catch (const sound::MethodCallError& callError) {
        if (!self) co_return;
        // A host error without a message sets no failure, so no error text is shown.
        if (callError.message()) failure = QString::fromStdString(*callError.message());
    } catch (const std::exception&) {
        if (!self) co_return;
        failure = text(texts::kEngineStartFailed);
    }
    // Cleared on every path that gets here, also after disposal.
    starting_ = false;
    if (disposed_) co_return;
    if (failure) error_ = failure;
    emit stateChanged();
}

QCoro::Task<> SoundStudio::stop() {
    // Both happen before the await, so a meter reply already in flight is dropped by its
    // generation check.
    meterTimer_.reset();
    ++playGeneration_;
    QPointer<SoundStudio> self(this);
    try {
        co_await channel_.invoke("stop", calls::kNoArguments, calls::kHostTimeout);
    } catch (const std::exception&) {
    }
    // The call is sent even once disposed; only the state updates after it are skipped.
    if (!self || disposed_) co_return;
    sourceLabel_.reset();
    liveSpectrum_.set(std::nullopt);
    meter_.set({});
    emit stateChanged();
}

void SoundStudio::scheduleMeter() {
    meterTimer_.reset();
    // With nothing playing no timer runs; play must set the meter active first.
    if (!active() || disposed_) return;
    meterTimer_ = timers_.start(visible_ ? kMeterPeriod : kHiddenMeterPeriod,
                                TimerSource::Repeat::kPeriodic, [this] { readMeter(); });
}

QCoro::Task<> SoundStudio::readMeter() {
    // A tick that comes while the previous request is out does nothing; at 105 ms a slow reply
    // would otherwise pile up requests.
    if (disposed_ || meterBusy_) co_return;
    meterBusy_ = true;
    // While a game frame is shown, the radar supplies the game's own spectrum.
    const bool detail = visible_ && analysis_ && !gameFrame_.value();
    // Captured before the await and compared after it, to tell whether the reply still belongs to
    // the current run.
    const int generation = playGeneration_;
    QPointer<SoundStudio> self(this);
    std::optional<sound::Value> reply;
    try {
        const sound::Value statusArguments = values::arguments({{"detail", detail}});
        reply = co_await channel_.invoke("status", statusArguments, calls::kStatusTimeout);
        // A null reply counts as an empty map, read below as an engine that stopped, not as a lost
        // connection.
        if (reply->isNull()) reply = sound::ValueMap();
        // Any other kind of reply, like a failed call, is treated as a lost connection.
        if (!reply->is<sound::ValueMap>()) reply.reset();
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    if (disposed_ || generation != playGeneration_) {
        // Playback was stopped or restarted meanwhile: this reply describes an older run.
        meterBusy_ = false;
        co_return;
    }
    if (!reply) {
        // meterBusy_ stays set while stop runs, so no tick starts a request meanwhile.
        co_await stop();
        if (!self) co_return;
        meterBusy_ = false;
        if (disposed_) co_return;
        error_ = text(texts::kEngineConnectionLost);
        emit stateChanged();
        co_return;
    }

    const bool running = values::isTrue(values::field(*reply, "active"));
    if (visible_ && analysis_) {
        // When hidden or with analysis off the spectrum is left as setAnalysis set it.
        liveSpectrum_.set(running && detail ? AudioSpectrum::fromStatus(*reply) : std::nullopt);
    }
    // A missing or non-finite peak or reduction reads as 0.
    meter_.set({running, values::finiteNumber(values::field(*reply, "peak")).value_or(0.0),
                values::finiteNumber(values::field(*reply, "reduction")).value_or(0.0)});
    // No generation bump here: the run ended on the host side, and stop was not called.
    if (!running) {
        // The engine stopped by itself: a device went away or the file ended.
        meterTimer_.reset();
        sourceLabel_.reset();
        const std::optional<QString> engineError = values::text(values::field(*reply, "error"));
        // An empty error text keeps whatever error was already shown.
        if (engineError && !engineError->isEmpty()) error_ = engineError;
        emit stateChanged();
    }
    meterBusy_ = false;
}

void SoundStudio::setAnalysis(bool on) {
    analysis_ = on;
    // Visible with analysis on: nothing is sent, since readMeter asks with detail true.
    if (visible_ && on) return;  // the next status request asks for the spectrum
    if (!disposed_) liveSpectrum_.set(std::nullopt);
    // Sent even after disposal, without waiting for a reply.
    channel_.invokeIgnoringReply("analysis", values::arguments({{"detail", false}}));
}

QCoro::Task<> SoundStudio::windowsDefault(bool capture) {
    if (disposed_ || active() || starting_) co_return;
    const std::optional<QString> id =
        visibleDevice(capture ? settings_.microphone : settings_.output, capture);
    if (!id) co_return;
    QPointer<SoundStudio> self(this);
    std::optional<bool> madeDefault;
    try {
        const sound::Value defaultArguments =
            values::arguments({{"id", values::textValue(id)}, {"capture", capture}});
        const sound::Value reply =
            co_await channel_.invoke("windowsDefault", defaultArguments, calls::kHostTimeout);
        // A true reply means the device became the default; any other reply is read as false.
        madeDefault = values::isTrue(&reply);
    } catch (const std::exception&) {
    }
    if (!self || disposed_) co_return;
    // The call itself failed: the settings page is opened without a notice of its own.
    if (!madeDefault) {
        co_await openSoundSettings();
        co_return;
    }
    notice_ = text(*madeDefault ? texts::kDefaultDeviceUpdated : texts::kDefaultDeviceNotChanged);
    emit stateChanged();
    if (!*madeDefault) {
        co_await openSoundSettings();
        if (!self || disposed_) co_return;
    }
    // The default flags changed, so the list is reloaded in full, after any scan in flight.
    co_await fullScan();
}

QCoro::Task<> SoundStudio::openSoundSettings() {
    QPointer<SoundStudio> self(this);
    bool opened = false;
    try {
        const sound::Value reply = co_await channel_.invoke(
            "windowsSoundSettings", calls::kNoArguments, calls::kHostTimeout);
        opened = values::isTrue(&reply);
    } catch (const std::exception&) {
    }
    if (!self || disposed_ || opened) co_return;
    notice_ = text(texts::kOpenSoundSettingsYourself);
    emit stateChanged();
}

void SoundStudio::windowVisible(bool shown) {
    visible_ = shown;
    // Hidden: no spectrum is drawn, so the host stops computing it; the user's choice stays.
    if (!shown) setAnalysis(analysis_);
    // Restarts the timer with the period for the new visibility.
    scheduleMeter();
    scheduleGameRadar();
}

}  // namespace quorvane
