#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/method_channel.h"
#include "app/core/sound_data.h"
#include "app/core/timer_source.h"
#include "app/updater/sound_updater.h"
#include "channel/messenger.h"
#include "channel/value.h"

class QScrollArea;
class QAbstractButton;
class QBoxLayout;

namespace quorvane {

class AppHeader;
class PresetsPanel;
class RoutingPanel;
class SoundStudio;
class SoundWorkspace;
class UpdateButton;

// What a studio page is made with.
struct StudioPageOptions {
    QString dataDirectory = soundData();  // where the settings file lives
    TimerSource* timers = nullptr;        // the event loop's when null
    // The page's animation duration; read from the desktop when none.
    std::optional<std::chrono::milliseconds> animationDuration;
    // The updater's settings (the program's by default; the program sets how it ends).
    UpdaterSettings updater = {};
};

// The program's main screen: the header with the window actions, a divider, and the scrollable
// body with the game profiles, the presets and the sound workspace with its routing panel. It
// owns the studio controller for as long as it lives, answers the host's "windowVisible" and
// turns Ctrl+B into raw sound. UI thread only.
class StudioPage : public QWidget {
    Q_OBJECT
  public:
    using Options = StudioPageOptions;

    // Starts at once: the controller's init, then the receiver of the host's calls. messenger is
    // the app's end of the channel; it must outlive the page unless end() has run.
    explicit StudioPage(sound::BinaryMessenger& messenger, Options options = {},
                        QWidget* parent = nullptr);
    // Ends the page when end() has not run.
    ~StudioPage() override;

    // The page leaves the screen: the update dialog closes, the rescan timer stops, the host's
    // calls are no longer received, the updater is disposed and then the controller (it saves the
    // settings and stops the audio).
    void end();
    // Started and not ended.
    bool onScreen() const { return !ended_; }

    SoundStudio& studio() const { return *studio_; }
    AppHeader* header() const { return header_; }
    SoundWorkspace* workspace() const { return workspace_; }
    RoutingPanel* routingPanel() const { return routingPanel_; }
    SoundUpdater& updater() const { return *updater_; }
    UpdateButton* updateButton() const { return updateButton_; }

    // A window action for the header, before the update button, which ends the row.
    void addWindowAction(QAbstractButton* button);
    // How switching install statistics on records this installation (the signed-in account's).
    void setInstallRecorder(std::function<void(SoundStudio& studio)> recorder);

    // The one duration of every animated part: 210 ms, or 0 when the desktop asks for reduced
    // motion.
    std::chrono::milliseconds animationDuration() const { return animationDuration_; }
    // The main window is visible, as the host last said.
    bool windowShown() const { return windowShown_; }

    // The routing panel is open. Opening scans the devices at once and then quietly every 6 s
    // while the window is visible; closing stops the rescans.
    bool routingOpen() const { return routingOpen_; }
    void toggleRouting();

    // The body's arrangement for the page's width: at least 1000 px lays the presets beside the
    // workspace with 24-px margins, narrower stacks them with 14-px margins.
    bool wideLayout() const { return wide_; }
    static constexpr int kWideLayoutWidth = 1000;

  signals:
    // The controller has loaded the settings (its init has completed) while the page is on
    // screen.
    void loaded();
    void windowShownChanged(bool shown);
    void routingOpenChanged(bool open);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Runs the controller's init and tells of its end.
    QCoro::Task<> start();
    // Answers the host's calls: "windowVisible" with a bool; anything else gets null.
    sound::Value receiveHostCall(const sound::MethodCall& call);
    void buildBody();
    void arrangeBody(bool wide);
    // Shows the controller's state.
    void refresh();

    MethodChannel channel_;
    TimerSource& timers_;
    std::unique_ptr<SoundStudio> studio_;
    std::chrono::milliseconds animationDuration_;
    bool ended_ = false;
    bool windowShown_ = true;
    bool routingOpen_ = false;
    bool wide_ = true;
    std::unique_ptr<Timer> rescanTimer_;
    // Made after the controller and disposed before it.
    std::unique_ptr<SoundUpdater> updater_;
    std::function<void(SoundStudio& studio)> installRecorder_;
    bool updaterStarted_ = false;

    AppHeader* header_;                // owned by the widget
    QScrollArea* scrollArea_;          // owned by the widget
    QBoxLayout* bodyRow_ = nullptr;    // margins and centring
    QBoxLayout* split_ = nullptr;      // presets beside or above the workspace
    QWidget* content_ = nullptr;       // at most 1450 px wide
    PresetsPanel* presets_ = nullptr;  // beside or above the workspace
    SoundWorkspace* workspace_ = nullptr;
    RoutingPanel* routingPanel_ = nullptr;  // in the workspace's transport panel
    UpdateButton* updateButton_;            // owned by the header
};

}  // namespace quorvane
