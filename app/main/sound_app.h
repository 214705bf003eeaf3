#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include "app/src/channel/method_channel.h"
#include "channel/codec.h"
#include "channel/messenger.h"
#include "channel/value.h"

namespace quorvane {

class AppHeader;

// Application-wide theme: palette, bundled fonts (call once after QApplication exists). Also
// declares the app's locale, English (United States), so layout runs left to right by default.
void installApplicationTheme(QApplication& application);

// The app half's root and the main window's content: the header row with the window actions, a
// divider, and the body where the studio page goes. UI thread only.
class SoundApp : public QWidget {
    Q_OBJECT
  public:
    // messenger is the app's end of the channel's messenger; it must outlive this object unless
    // dispose() has been called. arguments are the program's command-line arguments after its
    // path, kept for the app; nothing reads them yet.
    SoundApp(sound::BinaryMessenger& messenger, QStringList arguments, QWidget* parent = nullptr);
    ~SoundApp() override;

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

    MethodChannel channel_;
    QStringList arguments_;
    AppHeader* header_;  // owned by the widget
    bool windowShown_ = true;
    bool disposed_ = false;
};

}  // namespace quorvane
