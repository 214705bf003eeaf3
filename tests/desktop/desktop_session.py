"""A private X desktop for tests of the desktop program.

Desktop starts an Xvfb display with the openbox window manager, optionally trayer as an XEmbed
tray host, and a private D-Bus session (the accessibility bus is started from it on demand) with
a Secret Service: an unlocked gnome-keyring, or a stand-in that never answers. It
runs programs inside it and answers questions about windows and the tray through the standard X
tools (xwininfo, xprop, xdotool) and ImageMagick's import for screenshots. Every process it starts
it also ends, by process id.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def wait_until(condition, timeout=10.0, interval=0.05):
    """Polls `condition` until it returns something true or `timeout` seconds pass; returns the
    last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def end_process(process, timeout=5):
    """Ends a child process that still runs: SIGTERM, then SIGKILL after `timeout` seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _run(args, env, check=False):
    result = subprocess.run(args, env=env, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: {result.stderr.strip()}")
    return result


class Window:
    """What xwininfo says about one window: map state, client position on the screen and size."""

    def __init__(self, text):
        def number(label):
            match = re.search(label + r":\s+(-?\d+)", text)
            return int(match.group(1)) if match else None

        state = re.search(r"Map State:\s+(\w+)", text)
        self.map_state = state.group(1) if state else None
        self.x = number("Absolute upper-left X")
        self.y = number("Absolute upper-left Y")
        self.width = number("Width")
        self.height = number("Height")

    @property
    def viewable(self):
        return self.map_state == "IsViewable"


# The display numbers these tests and benchmarks may take; others belong to other tests.
DISPLAYS = (93, 94, 95, 96)


def _display_in_use(number):
    return (os.path.exists(f"/tmp/.X{number}-lock") or
            os.path.exists(f"/tmp/.X11-unix/X{number}"))


class Desktop:
    def __init__(self, display, tray, screen="1920x1080", keyring="gnome"):
        """`display`: the preferred display number; another of DISPLAYS when it is taken.
        `keyring`: "gnome" for an unlocked gnome-keyring as the Secret Service, "silent" for one
        that never answers (tests/support/silent_secret_service.py; its dropped calls are logged
        to `secret_service_log`)."""
        self.preferred = display
        self.display = None
        self.with_tray = tray
        self.screen = screen
        self.keyring = keyring
        self.folder = tempfile.mkdtemp(prefix=f"qv-desktop-{display}-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        self._processes = {}
        self._bus_address = None

    # --- starting and stopping -------------------------------------------------------------

    def start(self):
        """Starts everything; on failure ends what it started and raises."""
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def _start(self):
        tools = ("Xvfb", "openbox", "xwininfo", "xprop", "xdotool", "xmessage", "dbus-daemon",
                 "import")
        missing = [tool for tool in tools if shutil.which(tool) is None]
        if self.with_tray and shutil.which("trayer") is None:
            missing.append("trayer")
        if missing:
            raise RuntimeError("missing tools: " + ", ".join(missing))
        self._start_display()
        self._spawn("openbox", ["openbox", "--sm-disable"])
        self._wait_for_window_manager()
        # With this desktop's display, so that the accessibility bus it starts is this
        # desktop's own.
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.env(), capture_output=True, text=True,
                             check=True)
        address, pid = bus.stdout.split()[:2]
        self._bus_address = address
        self._processes["dbus"] = int(pid)
        if self.keyring == "silent":
            self._start_silent_keyring()
        else:
            self._start_keyring()
        if self.with_tray:
            self.start_tray()

    def _wait_for_window_manager(self):
        """Until openbox takes windows, not merely until it has announced itself."""
        script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts",
                              "wait-for-window-manager")
        result = _run([script], self.env())
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())

    def _start_keyring(self):
        """A Secret Service on the desktop's bus, as a desktop session has: gnome-keyring with an
        unlocked login keyring (empty password) in this desktop's folder. It leaves with the bus.
        Without one, the program's session protection has nowhere to keep its key."""
        if shutil.which("gnome-keyring-daemon") is None:
            raise RuntimeError("missing tools: gnome-keyring-daemon")
        data = os.path.join(self.folder, "keyring-data")
        home = os.path.join(self.folder, "keyring-home")
        os.makedirs(data, exist_ok=True)
        os.makedirs(home, exist_ok=True)
        env = self.env(XDG_DATA_HOME=data, HOME=home)
        # The login keyring's password, an empty line, on standard input unlocks (and makes) it.
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets",
                        "--daemonize"], input="\n", env=env, capture_output=True, text=True,
                       check=True)

    @property
    def secret_service_log(self):
        return os.path.join(self.folder, "secret-service.log")

    def silent_secret_service_runs(self):
        keyring = self._processes.get("keyring")
        return keyring is not None and keyring.poll() is None

    def _start_silent_keyring(self):
        """A Secret Service that owns its name on the desktop's bus and never answers."""
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                        "support"))
        import silent_secret_service
        self._processes["keyring"] = silent_secret_service.start(self.env(),
                                                                 self.secret_service_log)

    def _start_display(self):
        # Another test may take a display between the look and the start: then the next one.
        for number in dict.fromkeys((self.preferred, *DISPLAYS)):
            if _display_in_use(number):
                continue
            self.display = f":{number}"
            self._spawn("xvfb", ["Xvfb", self.display, "-screen", "0", self.screen + "x24",
                                 "-noreset", "-nolisten", "tcp"])
            xvfb = self._processes["xvfb"]
            wait_until(lambda: xvfb.poll() is not None or
                       _run(["xdpyinfo"], self.env()).returncode == 0)
            if xvfb.poll() is None:
                return
            self._end("xvfb")
        raise RuntimeError(f"no free display among {DISPLAYS}")

    def start_tray(self):
        """Starts trayer at the bottom edge (26 pixels high; it reserves that strip)."""
        self._spawn("trayer", ["trayer", "--edge", "bottom", "--widthtype", "request",
                               "--height", "26", "--SetDockType", "true",
                               "--SetPartialStrut", "true"])
        if not wait_until(self.tray_panel):
            raise RuntimeError("trayer did not start")

    def stop_tray(self):
        self._end("trayer")
        wait_until(lambda: self.tray_panel() is None)

    def stop(self):
        for name in reversed(list(self._processes)):
            self._end(name)
        shutil.rmtree(self.folder, ignore_errors=True)

    def enter(self):
        """Points this process at the desktop's display and D-Bus session, where pyatspi finds
        its accessibility bus; import atspi after this."""
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env()["DBUS_SESSION_BUS_ADDRESS"]

    def env(self, accessible=True, **extra):
        """The environment of a program on this desktop: its display, the private D-Bus session
        and runtime folder, Qt's accessibility bridge on when `accessible`; `extra` added."""
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["XDG_RUNTIME_DIR"] = self.runtime
        # The program's settings stay in the desktop's folder, never in the user's data folder.
        env["LOCALAPPDATA"] = os.path.join(self.folder, "data")
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        if accessible:
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        if self._bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._bus_address
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(extra)
        return env

    def launch(self, args, name, accessible=True, **extra_env):
        """Starts a program on this desktop; its output goes to files in the desktop's folder."""
        with open(os.path.join(self.folder, name + ".out"), "w") as out, \
                open(os.path.join(self.folder, name + ".err"), "w") as err:
            return subprocess.Popen(args, env=self.env(accessible, **extra_env), stdout=out,
                                    stderr=err, stdin=subprocess.DEVNULL)

    def output(self, name, stream="err"):
        with open(os.path.join(self.folder, f"{name}.{stream}")) as text:
            return text.read()

    def _spawn(self, name, args):
        process = subprocess.Popen(args, env=self.env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self._processes[name] = process

    def _end(self, name):
        process = self._processes.pop(name, None)
        if process is None:
            return
        if isinstance(process, int):  # a daemon that forked away: known by its id only
            def gone():
                try:
                    os.kill(process, 0)
                    return False
                except ProcessLookupError:
                    return True
            try:
                os.kill(process, signal.SIGTERM)
                if not wait_until(gone, timeout=3):
                    os.kill(process, signal.SIGKILL)
            except ProcessLookupError:
                pass
            return
        end_process(process)

    # --- windows -----------------------------------------------------------------------------

    def xprop_root(self, *atoms):
        return _run(["xprop", "-root", *atoms], self.env()).stdout

    def find_window(self, title):
        """The id of the top-level window titled exactly `title` (mapped or not), or None."""
        result = _run(["xdotool", "search", "--name", "^" + re.escape(title) + "$"], self.env())
        ids = result.stdout.split()
        return int(ids[0]) if ids else None

    def windows_of_class(self, wm_class):
        """Ids of the top-level windows whose WM_CLASS names `wm_class`, mapped or not."""
        tree = _run(["xwininfo", "-root", "-children"], self.env()).stdout
        return [int(match.group(1), 16) for match in re.finditer(
            r"(0x[0-9a-f]+) [^\n]*\(\"" + re.escape(wm_class) + r"\"", tree)]

    def window(self, wid):
        result = _run(["xwininfo", "-id", str(wid)], self.env())
        return Window(result.stdout) if result.returncode == 0 else None

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the window manager's frame around the window."""
        text = _run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], self.env()).stdout
        numbers = [int(n) for n in re.findall(r"\d+", text.split("=")[-1])] if "=" in text else []
        return tuple(numbers) if len(numbers) == 4 else None

    def property(self, wid, atom):
        return _run(["xprop", "-id", str(wid), atom], self.env()).stdout

    def window_states(self, wid):
        """The window's _NET_WM_STATE atoms, such as _NET_WM_STATE_HIDDEN."""
        return set(re.findall(r"_NET_WM_STATE_\w+", self.property(wid, "_NET_WM_STATE")))

    def active_window(self):
        text = self.xprop_root("_NET_ACTIVE_WINDOW")
        match = re.search(r"window id # (0x[0-9a-f]+)", text)
        return int(match.group(1), 16) if match else None

    def close_window(self, wid):
        """Closes the window as a user would: activates it and presses Alt+F4 (openbox sends the
        close request)."""
        _run(["xdotool", "windowactivate", "--sync", str(wid)], self.env())
        _run(["xdotool", "key", "--clearmodifiers", "alt+F4"], self.env(), check=True)

    def click(self, x, y, button=1):
        _run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)], self.env(),
             check=True)

    def activate(self, wid):
        _run(["xdotool", "windowactivate", "--sync", str(wid)], self.env(), check=True)

    def type_text(self, text):
        _run(["xdotool", "type", "--delay", "40", text], self.env(), check=True)

    def scroll(self, x, y, notches):
        """Turns the mouse wheel over x, y: positive notches scroll down."""
        button = "5" if notches > 0 else "4"
        _run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat",
              str(abs(notches)), "--delay", "30", button], self.env(), check=True)

    def key(self, *keys):
        _run(["xdotool", "key", *keys], self.env(), check=True)

    def screenshot(self, wid, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        _run(["import", "-window", hex(wid), path], self.env(), check=True)
        return path

    def image_size(self, path):
        result = _run(["identify", "-format", "%w %h", path], self.env(), check=True)
        width, height = result.stdout.split()
        return int(width), int(height)

    # --- the tray ----------------------------------------------------------------------------

    def tray_panel(self):
        """The id of trayer's panel window, or None when no tray host runs."""
        tree = _run(["xwininfo", "-root", "-tree"], self.env()).stdout
        match = re.search(r"(0x[0-9a-f]+) \"panel\": \(\"panel\" \"trayer\"\)", tree)
        return int(match.group(1), 16) if match else None

    def tray_icons(self, program_class):
        """The windows of `program_class` (its WM_CLASS) embedded in the tray, with their place:
        [(id, Window)]."""
        panel = self.tray_panel()
        if panel is None:
            return []
        tree = _run(["xwininfo", "-tree", "-id", str(panel)], self.env()).stdout
        icons = []
        for match in re.finditer(r"(0x[0-9a-f]+) [^\n]*\(\"" + re.escape(program_class) + r"\"",
                                 tree):
            wid = int(match.group(1), 16)
            info = self.window(wid)
            if info is not None and info.viewable:
                icons.append((wid, info))
        return icons
