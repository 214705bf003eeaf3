#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/account/service_client.h"
#include "app/core/timer_source.h"
#include "app/updater/update_fetch.h"
#include "update_manifest/sound_manifest.h"

namespace quorvane {

class SoundStudio;
namespace testing {
struct UpdaterProbe;
}

// In declaration order: the update dialog's status line reads them by index.
enum class UpdateState { idle, checking, downloading, ready, installing, current, failed };

// Where and how the updater works; the defaults are the program's.
struct UpdaterSettings {
    ServiceEndpoint service = defaultServiceEndpoint();  // its origin serves the feed
    std::string publicKey;                               // empty: the build's
    std::string signingPrefix;                           // empty: the build's
    QString programFolder;  // where unins000.exe is looked for; empty: the program's folder
    std::chrono::milliseconds connect{12'000};
    std::chrono::milliseconds head{20'000};
    std::chrono::milliseconds feedIdle{15'000};
    std::chrono::milliseconds feedDeadline{60'000};
    std::chrono::milliseconds downloadIdle{30'000};
    std::chrono::milliseconds downloadDeadline{30 * 60'000};
    // Ends the program once the installer runs: the program removes its tray icon and leaves at
    // once with the code (no static destructors racing the worker threads). Empty: _exit.
    std::function<void(int)> endProgram;
};

// Keeps the program current: checks the signed feed 15 s after start and every six hours,
// downloads a newer installer into a private temporary folder, verifies size and digest against
// the signed manifest and, with automatic updating on, installs once no audio has played for 25 s;
// by hand from the update dialog too. Nothing runs that was not signed and verified byte for byte,
// and the file that starts is checked again through the handle that starts it.
//
// UI thread only. Coroutines check after every await that the updater lives and is not disposed.
class SoundUpdater : public QObject {
    Q_OBJECT
  public:
    // studio and timers must outlive this object unless dispose() has run.
    explicit SoundUpdater(SoundStudio& studio, UpdaterSettings settings = {},
                          TimerSource& timers = eventLoopTimers(), QObject* parent = nullptr);
    ~SoundUpdater() override;

    // Removes update folders that earlier runs left; when supported, starts the first (15 s) and
    // periodic (6 h) background checks and follows the studio's meter.
    void start();
    // A check, and a download when the feed names a newer signed version. Background checks run
    // only with automatic updating on and fail quietly before a download.
    QCoro::Task<> check(bool manual = false);
    // Re-verifies and starts the ready installer, then ends the program.
    QCoro::Task<> install();
    // After the user switched automatic updating.
    void preferenceChanged();
    // Starts or cancels the 25-s wait before an automatic install.
    void checkIdle();
    // Ends everything at once: timers, open requests, listeners; removes the held folder.
    void dispose();

    UpdateState state() const { return state_; }
    double progress() const { return progress_; }
    const std::optional<SoundManifest>& manifest() const { return manifest_; }
    // The official installer's uninstaller sits beside the program (asked anew every time).
    bool supported() const;
    bool disposed() const { return disposed_; }

  signals:
    void changed();

  private:
    friend struct testing::UpdaterProbe;

    void setState(UpdateState state);
    QNetworkAccessManager& network();
    FetchLimits feedLimits() const;
    FetchLimits downloadLimits(qint64 size) const;

    SoundStudio& studio_;
    UpdaterSettings settings_;
    TimerSource& timers_;
    FeedOrigin origin_;
    std::unique_ptr<QNetworkAccessManager> network_;
    UpdateState state_ = UpdateState::idle;
    double progress_ = 0.0;
    std::optional<SoundManifest> manifest_;
    std::optional<QString> installer_;  // the verified file while ready
    std::unique_ptr<Timer> periodicTimer_;
    std::unique_ptr<Timer> firstTimer_;
    std::unique_ptr<Timer> idleTimer_;
    QMetaObject::Connection meterConnection_;
    bool disposed_ = false;
};

}  // namespace quorvane
