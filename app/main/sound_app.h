#pragma once

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "app/src/account/sound_account.h"
#include "app/src/channel/method_channel.h"
#include "channel/codec.h"
#include "channel/messenger.h"
#include "channel/value.h"

namespace quorvane {

class AccountGate;
class AppHeader;

// Application-wide theme: palette, bundled fonts (call once after QApplication exists). Also
// declares the app's locale, English (United States), so layout runs left to right by default.
void installApplicationTheme(QApplication& application);

// The app half's root and the main window's content: the sign-in gate, which shows the page
// (the header row with the window actions, a divider, and the body where the studio page goes)
// while the account is signed in. UI thread only.
class SoundApp : public QWidget {
    Q_OBJECT
  public:
    // messenger is the app's end of the channel's messenger; it must outlive this object unless
    // dispose() has been called. arguments are the program's command-line arguments after its
    // path, kept for the app; nothing reads them yet. account is the session the gate holds;
    // none means the program's own (the data folder, the build's account service).
    SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, QWidget* parent = nullptr,
             std::unique_ptr<SoundAccount> account = nullptr);
    ~SoundApp() override;

    AccountGate& gate() const { return *gate_; }

    // Called by the shell before the host tears down ("خروج کامل"): disposes the page (which
    // later saves the settings at once); after it no channel call is sent and the host's calls
    // are no longer received.
    void dispose();
    bool disposed() const { return disposed_; }

    // The main window is visible, as the host last reported with "windowVisible".
    bool windowShown() const { return windowShown_; }

    const QStringList& arguments() const { return arguments_; }

  signals:
    void windowShownChanged(bool shown);

  private:
    // Answers the host's calls: "windowVisible" with a bool updates windowShown(); any other call
    // or argument is answered with null and changes nothing.
    sound::Value receiveHostCall(const sound::MethodCall& call);
    void sendToTray();
    // The page shown after sign-in: the header with the sign-out button, a divider, the body.
    QWidget* makePage(SoundAccount& account);

    MethodChannel channel_;
    QStringList arguments_;
    AccountGate* gate_;           // owned by the widget
    QPointer<AppHeader> header_;  // the page's, while there is one
    bool windowShown_ = true;
    bool disposed_ = false;
};

}  // namespace quorvane
