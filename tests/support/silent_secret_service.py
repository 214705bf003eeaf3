"""A Secret Service that never answers: it owns org.freedesktop.secrets on a D-Bus session bus
and drops every method call sent to it, as a keyring stuck on its unlock prompt or hung keeps a
caller waiting until D-Bus's own time-out (25 s a request).

    silent_secret_service.py serve [LOG]
        Owns the name on $DBUS_SESSION_BUS_ADDRESS, prints "ready" and stays until it is ended;
        appends the member name of every call it drops to LOG, one a line, when given.
    silent_secret_service.py run -- COMMAND [ARGUMENT...]
        Runs COMMAND on a private session bus of its own (no service activation, so nothing can
        take the name over) with the stand-in as its Secret Service; exits with COMMAND's status.

The desktop tests start it on their own bus with start(). Needs Debian's python3 (GObject
introspection for Gio).
"""

import os
import shutil
import subprocess
import sys
import tempfile

NAME = "org.freedesktop.secrets"

# A session bus without service directories: the stand-in is the only possible owner of NAME.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def serve(log_path=None):
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def drop_calls(_connection, message, incoming):
        # Runs on GDBus's own thread before any dispatch: a call dropped here is never answered,
        # not even with an error.
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            if log_path:
                with open(log_path, "a") as log:
                    log.write(f"{message.get_interface()}.{message.get_member()}\n")
            return None
        return message

    connection.add_filter(drop_calls)
    reply = connection.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        GLib.Variant("(su)", (NAME, 4)),  # DBUS_NAME_FLAG_DO_NOT_QUEUE
        GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:  # DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        print(f"{NAME} is taken", file=sys.stderr)
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


def start(env, log_path=None):
    """Starts the stand-in on the bus named in `env` and returns its process once it owns the
    name; raises when it cannot. Dropped calls are logged to `log_path` when given."""
    command = [sys.executable, os.path.abspath(__file__), "serve"]
    if log_path:
        command.append(log_path)
    with tempfile.TemporaryFile("w+") as errors:
        process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=errors,
                                   stdin=subprocess.DEVNULL, text=True)
        with process.stdout:  # nothing follows the one line
            ready = process.stdout.readline().strip() == "ready"
        if not ready:
            process.kill()
            process.wait()
            errors.seek(0)
            raise RuntimeError("the silent Secret Service did not start: " +
                               errors.read().strip())
    return process


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run(command):
    folder = tempfile.mkdtemp(prefix="qv-silent-secrets-")
    bus = None
    stand_in = None
    try:
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(socket=os.path.join(folder, "bus")))
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                                "--print-address=1"], stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        stand_in = start(env)
        return subprocess.run(command, env=env).returncode
    finally:
        if stand_in is not None:
            stop(stand_in)
        if bus is not None:
            stop(bus)
        shutil.rmtree(folder, ignore_errors=True)


def main(arguments):
    if arguments[:1] == ["serve"] and len(arguments) <= 2:
        return serve(*arguments[1:])
    if arguments[:2] == ["run", "--"] and len(arguments) > 2:
        return run(arguments[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
