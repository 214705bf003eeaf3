#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/ui/icon_button.h"
#include "app/updater/sound_updater.h"

class QProgressBar;
class QVBoxLayout;

namespace quorvane {

class PlainTextLabel;
class SoundStudio;
class Switch;
class TextButton;

// The status line for the updater's state: version is the manifest's, progress the download's
// (0 to 1, shown as whole percent rounded down).
QString updateText(UpdateState state, const QString& version, double progress);

// Records this installation with the account service (called when usage sharing is switched on).
using InstallRecorder = std::function<void(SoundStudio& studio)>;

// The update dialog, right to left with content 390 px wide: the installed version, the install
// statistics and automatic-update switches, the explanatory line where updates are not supported,
// the download's progress, the status line, and close, install-now and check-version. It shows
// the updater and the controller again whenever either changes. updater and studio must outlive
// it (the page closes it before they go).
class UpdateDialog : public QDialog {
    Q_OBJECT
  public:
    UpdateDialog(SoundUpdater& updater, SoundStudio& studio, InstallRecorder recordInstall,
                 QWidget* parent = nullptr);

    Switch* shareUsageSwitch() const { return shareUsage_; }
    Switch* autoUpdateSwitch() const { return autoUpdate_; }
    PlainTextLabel* unsupportedLine() const { return unsupported_; }
    QProgressBar* progressBar() const { return progress_; }
    PlainTextLabel* statusLine() const { return status_; }
    TextButton* closeButton() const { return close_; }
    TextButton* installButton() const { return install_; }
    TextButton* checkButton() const { return check_; }

    // Shows the updater's and the controller's values.
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SoundUpdater& updater_;
    SoundStudio& studio_;
    InstallRecorder recordInstall_;
    Switch* shareUsage_;           // owned by the widget
    Switch* autoUpdate_;           // owned by the widget
    PlainTextLabel* unsupported_;  // owned by the widget
    QProgressBar* progress_;       // owned by the widget
    PlainTextLabel* status_;       // owned by the widget
    TextButton* close_;            // owned by the widget
    TextButton* install_;          // owned by the widget
    TextButton* check_;            // owned by the widget
};

// The page header's update button ("به‌روزرسانی برنامه"): an accent dot shows
// exactly while a verified update waits (the updater is ready). It opens the update dialog without
// a nested event loop and closes an open one when it goes.
class UpdateButton : public IconButton {
    Q_OBJECT
  public:
    // updater and studio must outlive the button.
    UpdateButton(SoundUpdater& updater, SoundStudio& studio, InstallRecorder recordInstall,
                 QWidget* parent = nullptr);
    ~UpdateButton() override;

    bool badgeShown() const;
    // The dialog while it is open.
    UpdateDialog* dialog() const { return dialog_; }
    // Opens the dialog (or raises the open one).
    void openDialog();
    // Closes and deletes an open dialog.
    void closeDialog();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SoundUpdater& updater_;
    SoundStudio& studio_;
    InstallRecorder recordInstall_;
    QPointer<UpdateDialog> dialog_;
};

}  // namespace quorvane
