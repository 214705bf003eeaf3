#pragma once

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/src/account/sound_account.h"
#include "app/src/studio/studio_page.h"
#include "channel/messenger.h"

namespace quorvane {

class AccountGate;

// Application-wide theme: palette, bundled fonts (call once after QApplication exists). Also
// declares the app's locale, English (United States), so layout runs left to right by default.
void installApplicationTheme(QApplication& application);

// Makes the page the frame shows, on the app's end of the messenger.
using PageMaker = std::function<StudioPage*(sound::BinaryMessenger& messenger)>;

// The studio page as the program shows it: settings in the user's data folder, the event loop's
// timers, the desktop's animation preference.
StudioPage* makeStudioPage(sound::BinaryMessenger& messenger);

// The app half's root and the main window's content: the sign-in gate, which shows the studio
// page (with the sign-out button among its window actions) while the account is signed in. UI
// thread only.
class SoundApp : public QWidget {
    Q_OBJECT
  public:
    // messenger is the app's end of the channel's messenger; it must outlive this object unless
    // dispose() has been called. arguments are the program's command-line arguments after its
    // path, kept for the app; nothing reads them yet. makePage makes the page (makeStudioPage when
    // empty). account is the session the gate holds; none means the program's own (the data
    // folder, the build's account service).
    SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, PageMaker makePage = {},
             QWidget* parent = nullptr, std::unique_ptr<SoundAccount> account = nullptr);
    ~SoundApp() override;

    AccountGate& gate() const { return *gate_; }

    // Called by the shell before the host tears down ("خروج کامل"): ends the page (its updater
    // is disposed, its controller saves the settings at once and stops the audio) and disposes
    // the account; after it no channel call is sent and the host's calls are no longer received.
    void dispose();
    bool disposed() const { return disposed_; }

    // The main window is visible, as the page last heard from the host with "windowVisible";
    // true while no page is shown.
    bool windowShown() const;

    // The studio page while one is shown.
    StudioPage* page() const { return page_; }
    const QStringList& arguments() const { return arguments_; }

  signals:
    void windowShownChanged(bool shown);

  private:
    // The page shown after sign-in, with the sign-out button among its window actions.
    QWidget* buildPage(sound::BinaryMessenger& messenger, SoundAccount& account);

    QStringList arguments_;
    PageMaker makePage_;
    AccountGate* gate_;          // owned by the widget
    QPointer<StudioPage> page_;  // the gate's, while there is one
    bool disposed_ = false;
};

}  // namespace quorvane
