#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/account/sound_account.h"
#include "app/ui/motion.h"
#include "channel/messenger.h"

namespace quorvane {

class AccountGate;
class StudioPage;

// Makes the page the frame shows, on the app's end of the messenger.
using PageMaker = std::function<StudioPage*(sound::BinaryMessenger& messenger)>;

// The studio page as the program shows it: settings in the user's data folder, the event loop's
// timers, the desktop's animation preference.
StudioPage* makeStudioPage(sound::BinaryMessenger& messenger);

// The app half's root and the main window's content: the sign-in gate, which shows the studio
// page (with the sign-out button in its header) while the account is signed in. UI thread only.
class SoundApp : public QWidget {
    Q_OBJECT
  public:
    // messenger is the app's end of the channel's messenger; it must outlive this object unless
    // dispose() has been called. arguments are the program's command-line arguments after its
    // path, kept for the app; nothing reads them yet. makePage makes the page after each sign-in
    // (makeStudioPage when empty). account is the session the gate holds; none means the
    // program's own (the data folder, the build's account service).
    // motion is what the desktop says about motion (read here when none).
    SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, PageMaker makePage = {},
             QWidget* parent = nullptr, std::unique_ptr<SoundAccount> account = nullptr,
             std::optional<MotionPreferences> motion = std::nullopt);
    ~SoundApp() override;

    // Called by the shell before the host tears down ("خروج کامل"): ends the page (its controller
    // saves the settings at once and stops the audio) and disposes the account; after it no
    // channel call is sent and the host's calls are no longer received.
    void dispose();
    bool disposed() const { return disposed_; }

    // The main window is visible, as the host last reported with "windowVisible" to a page.
    bool windowShown() const { return windowShown_; }

    AccountGate& gate() const { return *gate_; }
    // The studio page while the account is signed in, else none.
    StudioPage* page() const;
    const QStringList& arguments() const { return arguments_; }

  signals:
    void windowShownChanged(bool shown);

  private:
    // The page for the signed-in account: the studio page with the sign-out button, which records
    // the installation once its controller has loaded.
    StudioPage* makeSignedInPage(SoundAccount& account);

    sound::BinaryMessenger& messenger_;
    QStringList arguments_;
    PageMaker makePage_;
    AccountGate* gate_;  // owned by the widget
    bool windowShown_ = true;
    bool disposed_ = false;
};

}  // namespace quorvane
