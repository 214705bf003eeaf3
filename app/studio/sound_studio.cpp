#include "app/studio/sound_studio.h"

#include <QPointer>
#include <algorithm>
#include <utility>

#include "app/core/call_limits.h"

namespace quorvane {

using namespace std::chrono_literals;

namespace {

// A push of the settings follows an edit within this time; edits inside it travel together.
constexpr auto kSettingsPushDelay = 20ms;
// The file is saved this long after the last edit of a burst (a slider drag saves once).
constexpr auto kPersistDelay = 400ms;

}  // namespace

SoundStudio::SoundStudio(sound::BinaryMessenger& messenger, QString dataDirectory,
                         TimerSource& timers, QObject* parent)
    : QObject(parent), channel_(messenger), timers_(timers), store_(std::move(dataDirectory)) {}

SoundStudio::~SoundStudio() {
    dispose();
    store_.waitForSteps();
}

Profile SoundStudio::processingProfile() const {
    if (!settings_.deviceTuning) return live();
    const std::optional<AudioDevice> output = selectedOutput();
    return tuneForDevice(live(), output ? &*output : nullptr);
}

void SoundStudio::setLive(const Profile& profile) {
    (useB_ ? settings_.b : settings_.a) = profile;
}

void SoundStudio::notify() {
    if (!disposed_) emit stateChanged();
}

void SoundStudio::changed() {
    if (disposed_) return;
    emit stateChanged();
    if (!settingsTimer_) {
        settingsTimer_ = timers_.start(kSettingsPushDelay, TimerSource::Repeat::kOnce, [this] {
            settingsTimer_.reset();
            sendSettings();
        });
    }
    persistTimer_ = timers_.start(kPersistDelay, TimerSource::Repeat::kOnce, [this] { persist(); });
}

QCoro::Task<> SoundStudio::persist() {
    // Before the file has been read, a save would replace the user's settings with the defaults.
    if (!loaded_) co_return;
    // The text is the state at the moment of the call; the store may write it later.
    co_await store_.save(encodeSettings(settings_));
}

QCoro::Task<> SoundStudio::sendSettings() {
    sound::ValueMap arguments = processingProfile().toChannelMap();
    arguments.insert_or_assign(sound::Value("bypass"), bypass_);
    try {
        co_await channel_.invoke("settings", arguments, calls::kHostTimeout);
    } catch (const std::exception&) {
        // The next edit pushes again, and starting playback pushes first.
    }
}

QCoro::Task<> SoundStudio::init() {
    QPointer<SoundStudio> self(this);
    const SettingsRead read = co_await store_.load();
    // Disposed while the file was read: nothing was loaded, so nothing may be saved either.
    if (!self || disposed_) co_return;
    if (read.outcome == SettingsRead::Outcome::kLoaded)
        applySettingsDocument(read.document, settings_);
    loaded_ = true;
    emit stateChanged();

    scheduleGameRadar();
    co_await scan();
    if (!self || disposed_) co_return;
    co_await sendSettings();
}

void SoundStudio::apply(const Profile& profile) {
    setLive(profile);
    changed();
}

void SoundStudio::band(int index, double gain) {
    if (index < 0 || index >= kBandCount) return;
    BandGains gains = live().gains();
    gains[index] = gain;
    apply(live().withValues({.gains = gains}));
}

void SoundStudio::saveProfile(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxProfileName) return;
    std::vector<Profile>& saved = settings_.profiles;
    std::erase_if(saved, [&trimmed](const Profile& profile) { return profile.name() == trimmed; });
    if (saved.size() >= kMaxSavedProfiles) saved.erase(saved.begin());
    const Profile& current = live();
    saved.emplace_back(trimmed, current.gains(), current.preamp(), current.width(),
                       current.limiter());
    apply(saved.back());
}

void SoundStudio::removeProfile(const Profile& profile) {
    std::erase(settings_.profiles, profile);
    changed();
}

void SoundStudio::setUseB(bool useB) {
    useB_ = useB;
    changed();
}

void SoundStudio::setBypass(bool bypass) {
    bypass_ = bypass;
    changed();
}

void SoundStudio::setDeviceTuning(bool on) {
    settings_.deviceTuning = on;
    changed();
}

void SoundStudio::setAutoUpdate(bool on) {
    settings_.autoUpdate = on;
    changed();
}

void SoundStudio::setShareUsage(bool on) {
    settings_.shareUsage = on;
    changed();
}

void SoundStudio::dispose() {
    if (disposed_) return;
    disposed_ = true;
    scheduleGameRadar();  // ends the radar loop and tells the host
    persistTimer_.reset();
    settingsTimer_.reset();
    meterTimer_.reset();
    // An edit made less than 400 ms ago is saved all the same.
    persist();
    stop();
    meter_.disconnect();
    liveSpectrum_.disconnect();
    gameFrame_.disconnect();
    disconnect(this, nullptr, nullptr, nullptr);
    // Everything dispose sends has gone; replies still resume their callers, which find disposed.
    channel_.close();
}

}  // namespace quorvane
