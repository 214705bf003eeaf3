#pragma once

// Watches the X11 system tray of the default screen (the owner of the selection
// _NET_SYSTEM_TRAY_S<n>, which every XEmbed tray host takes) through XFixes on a connection of its
// own, so that the shell learns when the tray host goes away or a new one starts. Costs nothing
// while nothing changes: the connection is read only when the server has sent something.
//
// Thread: the UI thread (the Qt event loop reads the connection).

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace sound::platform::linux_shell {

class X11TrayWatch : public QObject {
  public:
    // `changed` runs on the UI thread with whether a tray host owns the selection now.
    explicit X11TrayWatch(std::function<void(bool present)> changed);
    ~X11TrayWatch() override;

    X11TrayWatch(const X11TrayWatch&) = delete;
    X11TrayWatch& operator=(const X11TrayWatch&) = delete;

    // A tray host owns the selection (as far as the last event read says).
    bool present() const noexcept { return present_; }

  private:
    void readEvents();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(bool)> changed_;
    bool present_ = false;
};

}  // namespace sound::platform::linux_shell
