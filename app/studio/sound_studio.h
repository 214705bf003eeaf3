#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/method_channel.h"
#include "app/core/observable.h"
#include "app/core/sound_data.h"
#include "app/core/timer_source.h"
#include "app/studio/audio_device.h"
#include "app/studio/audio_spectrum.h"
#include "app/studio/game_sound_frame.h"
#include "app/studio/profile.h"
#include "app/studio/settings_file.h"
#include "app/studio/settings_store.h"
#include "channel/messenger.h"

namespace quorvane {

// The studio page's controller: everything the page shows and everything the host's audio engine
// and radar must be told. It keeps the settings file, lists the devices, starts and stops
// playback, polls the engine's meter and the game radar, and turns every failure into the user's
// Persian sentence in error() or notice().
//
// UI thread only. Asynchronous steps are coroutines that interleave only where they await; each
// re-checks that the controller still lives and is not disposed before it touches state. Busy
// flags keep at most one request of each kind in flight and periodic timers skip a tick while
// their request is out.
//
// Listeners: stateChanged() for the page; meter(), liveSpectrum() and gameFrame() carry their own
// change signal, since they change many times a second and only one part of the page draws each.
class SoundStudio : public QObject {
    Q_OBJECT
  public:
    // What play starts.
    enum class PlayMode {
        kFile,     // a WAV file the user picks
        kDemo,     // the host's built-in studio sample
        kMonitor,  // the chosen microphone, on the chosen output
        kRoute,    // what Windows plays to the virtual input, processed, on the physical output
    };

    // messenger is the app's end of the channel; it must outlive this object unless dispose() has
    // run. Settings live in dataDirectory; timers come from timers, which must outlive this.
    SoundStudio(sound::BinaryMessenger& messenger, QString dataDirectory = soundData(),
                TimerSource& timers = eventLoopTimers(), QObject* parent = nullptr);
    // Disposes when dispose() has not run, then waits for the settings writes still queued.
    ~SoundStudio() override;

    // --- Settings and profiles -----------------------------------------------------------------

    // Loads the settings file, then starts the radar loop if wanted, lists the devices and pushes
    // the loaded profile to the host. Runs once, from the page's start.
    QCoro::Task<> init();

    // The live slot (B when useB(), else A): what edits change and what the host processes.
    const Profile& live() const { return useB_ ? settings_.b : settings_.a; }
    // The live slot as the host gets it: tuned for the selected output when device tuning is on.
    Profile processingProfile() const;

    // The change funnel every edit passes through: notifies the page at once, pushes the settings
    // to the host within 20 ms (one push for all edits in that time) and saves the file 400 ms
    // after the last edit of a burst. Does nothing once disposed.
    void changed();
    // Saves the whole state now; completes when this write has run. Writes run one after another
    // in call order; failures are silent.
    QCoro::Task<> persist();
    // Blocks until every save asked for so far has reached the disk (for paths that end the
    // process right after, and for tests).
    void waitForSaves() { store_.waitForSteps(); }
    // Pushes the processing values and the raw-sound switch to the host; failures are ignored.
    QCoro::Task<> sendSettings();

    // Makes profile the live slot.
    void apply(const Profile& profile);
    // Sets one band's gain (index 0-9, dB) in the live slot.
    void band(int index, double gain);
    // Saves the live slot as a preset under the trimmed name (1-40 characters, else nothing):
    // replaces a saved preset of that exact name, drops the oldest beyond 20, and makes the new
    // preset live.
    void saveProfile(const QString& name);
    // Removes that saved preset (by identity); the slots are untouched.
    void removeProfile(const Profile& profile);

    // The page's plain switches; each goes through changed().
    void setUseB(bool useB);
    void setBypass(bool bypass);
    void setDeviceTuning(bool on);
    void setAutoUpdate(bool on);
    void setShareUsage(bool on);

    // --- Devices and playback ------------------------------------------------------------------

    // Lists the devices again. A quiet scan notifies only when the list changed and keeps failures
    // to itself; a full one clears the error or sets "the list is not available".
    QCoro::Task<> scan(bool quiet = false);
    // id when devices() holds a usable device with that id in that direction, else none.
    std::optional<QString> visibleDevice(const std::optional<QString>& id,
                                         bool capture = false) const;
    // The output the host will use: the chosen one when set, else Windows' default; none when
    // that device is not a usable playback device.
    std::optional<AudioDevice> selectedOutput() const;
    // Chooses the virtual input (input true) or the output; none means the Windows default.
    // Ignored while audio plays or starts.
    void selectDevice(const std::optional<QString>& id, bool input);
    // Chooses the capture device of the microphone test; ignored while audio plays or starts.
    void selectMicrophone(const std::optional<QString>& id);

    // Checks the choices and starts playback; ignored while starting.
    QCoro::Task<> play(PlayMode mode);
    // Stops playback; the "stop" call is sent even after disposal.
    QCoro::Task<> stop();
    // Whether the page shows the spectrum. Turning it off (or any change while hidden) drops the
    // spectrum and tells the host to stop computing it.
    void setAnalysis(bool on);
    // Makes the chosen output (or microphone) Windows' default device.
    QCoro::Task<> windowsDefault(bool capture);
    // Opens Windows' sound settings; says where to find them when that fails.
    QCoro::Task<> openSoundSettings();
    // The host reports the main window shown or hidden.
    void windowVisible(bool shown);

    // --- Game radar ----------------------------------------------------------------------------

    // What the page's view wants from the radar: the detail keys and the game's spectrum.
    void viewGameAudio(bool detail, bool spectrum);
    // The overlay preferences; each given value replaces the stored one (corner 0-3, opacity
    // 0.25-1) and is saved.
    void configureGameRadar(std::optional<bool> overlay, std::optional<int> corner = std::nullopt,
                            std::optional<double> opacity = std::nullopt);
    // Opens Windows' speaker setup, or the per-app mixer; the sound settings when that fails.
    QCoro::Task<> openRadarSoundSettings(bool mixer = false);

    // Shuts down: saves at once, stops audio and the radar, drops the listeners. Afterwards no
    // state changes, nothing is notified and nothing more is sent.
    void dispose();

    // --- State the page reads ------------------------------------------------------------------

    const QString& dataDirectory() const { return store_.folder(); }
    const Profile& a() const { return settings_.a; }
    const Profile& b() const { return settings_.b; }
    bool useB() const { return useB_; }
    const std::vector<Profile>& profiles() const { return settings_.profiles; }
    const std::vector<AudioDevice>& devices() const { return devices_; }
    const std::optional<QString>& input() const { return settings_.input; }
    const std::optional<QString>& output() const { return settings_.output; }
    const std::optional<QString>& microphone() const { return settings_.microphone; }
    bool bypass() const { return bypass_; }
    bool deviceTuning() const { return settings_.deviceTuning; }
    bool autoUpdate() const { return settings_.autoUpdate; }
    bool shareUsage() const { return settings_.shareUsage; }
    bool gameOverlay() const { return settings_.gameOverlay; }
    int gameCorner() const { return settings_.gameCorner; }
    double gameOpacity() const { return settings_.gameOpacity; }
    const std::optional<QString>& sourceLabel() const { return sourceLabel_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& notice() const { return notice_; }
    bool starting() const { return starting_; }
    bool scanning() const { return scanning_; }
    bool visible() const { return visible_; }
    bool analysis() const { return analysis_; }
    bool disposed() const { return disposed_; }
    bool radarPolling() const { return radarPolling_; }
    // Audio plays.
    bool active() const { return meter_.value().active; }

    const Observable<MeterReading>& meter() const { return meter_; }
    const Observable<std::optional<AudioSpectrum>>& liveSpectrum() const { return liveSpectrum_; }
    const Observable<std::optional<GameSoundFrame>>& gameFrame() const { return gameFrame_; }

  signals:
    // The state the page shows changed; the page redraws from the getters.
    void stateChanged();

  private:
    // Sets the live slot.
    void setLive(const Profile& profile);
    // (Re)starts the meter poll: every 105 ms while visible, every 3 s while hidden.
    void scheduleMeter();
    QCoro::Task<> readMeter();
    // A full scan now, or right after the scan in flight.
    QCoro::Task<> fullScan();
    // Starts or ends the radar loop as the overlay, the view and the window want.
    void scheduleGameRadar();
    QCoro::Task<> readGameRadar();
    void pollGameRadarAfter(std::chrono::milliseconds delay);
    // Notifies the page unless disposed.
    void notify();

    MethodChannel channel_;
    TimerSource& timers_;
    SettingsStore store_;
    StoredSettings settings_;
    bool loaded_ = false;  // the settings file has been read; nothing is saved before

    bool useB_ = false;
    bool bypass_ = false;
    std::vector<AudioDevice> devices_;
    std::optional<QString> sourceLabel_;
    std::optional<QString> error_;
    std::optional<QString> notice_;

    bool starting_ = false;
    bool scanning_ = false;
    bool fullScanAfterCurrent_ = false;
    bool meterBusy_ = false;
    int playGeneration_ = 0;  // bumped by every start and stop: older meter replies are dropped
    bool visible_ = true;
    bool analysis_ = true;
    bool disposed_ = false;

    bool radarBusy_ = false;
    bool radarPolling_ = false;
    bool gameDetail_ = false;
    bool gameSpectrum_ = false;
    int radarGeneration_ = 0;

    Observable<MeterReading> meter_;
    Observable<std::optional<AudioSpectrum>> liveSpectrum_;
    Observable<std::optional<GameSoundFrame>> gameFrame_;

    std::unique_ptr<Timer> persistTimer_;
    std::unique_ptr<Timer> settingsTimer_;
    std::unique_ptr<Timer> meterTimer_;
    std::unique_ptr<Timer> radarPollTimer_;
};

}  // namespace quorvane
