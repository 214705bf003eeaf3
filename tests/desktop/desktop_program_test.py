"""quorvane_sound as a user meets it, on a private X desktop with the openbox window manager,
with a tray host (trayer) and without one. The program logs every host call its app receives
(QV_APP_CALL_LOG), so the tests see what the app was told; controls are pressed through the
accessibility bus by their accessible names.

The program signs in first, as a user does: a mobile number, the code the development account
service hands out (scripts/start-dev-service at the program's service address), and the page with
the window actions appears.

Environment: QV_PROGRAM (the program), QV_DEV_SERVICE_PROGRAM (quorvane-dev-service),
QV_SCREENSHOTS (where the frame's screenshot goes), QV_DESKTOP_DISPLAY (the X display number to
start). Run one class per process (the
accessibility bus is the first desktop's):
    desktop_program_test.py WithATray | WithoutATray | OnASmallScreen
"""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import end_process, wait_until  # noqa: E402
from desktop_test_case import DesktopTestCase  # noqa: E402
from sign_in import sign_in  # noqa: E402

PROGRAM = os.environ.get("QV_PROGRAM", "quorvane_sound")
PROGRAM_CLASS = "quorvane_sound"
TITLE = "Quorvane Sound"
SEND_TO_TRAY = "فرستادن به سینی ویندوز"
# How long a second copy may take to hand over and leave. A bound for a copy that hangs, not a
# speed figure: bench/desktop-program.sh measures the start-up.
SECOND_COPY_LIMIT = 5.0


class DesktopProgramTest(DesktopTestCase):
    tray = True
    display = 93

    def setUp(self):
        self.calls_path = os.path.join(self.desktop.folder, f"{self.id()}.calls")
        self.program = None
        self.window = None

    def tearDown(self):
        end_process(self.program)

    # --- helpers ---------------------------------------------------------------------------

    def data_folder(self):
        """The program's data folder ("Quorvane Sound" in LOCALAPPDATA) for this test."""
        return os.path.join(self.desktop.folder, self.id() + ".data", "Quorvane Sound")

    def start_program(self, name="first", **env):
        # A data folder of the test's own: no session or settings of an earlier run.
        data = os.path.dirname(self.data_folder())
        os.makedirs(data, exist_ok=True)
        process = self.desktop.launch([PROGRAM], name, QV_APP_CALL_LOG=self.calls_path,
                                      QV_STARTUP_TRACE="1", LOCALAPPDATA=data, **env)
        return process

    def start_and_wait_until_shown(self, sign_in=True, **env):
        self.program = self.start_program(**env)
        self.window = wait_until(lambda: self.desktop.find_window(TITLE))
        self.assertIsNotNone(self.window, "no window titled Quorvane Sound")
        self.assertTrue(wait_until(lambda: self.viewable()), "the window was never shown")
        if sign_in:
            self.sign_in()

    def sign_in(self):
        """Signs in with a mobile number of this test's own and the code the service sent."""
        app = atspi.application(self.program.pid)
        self.assertIsNotNone(app, "the program is not on the accessibility bus")
        sign_in(app, self.service)
        self.assertIsNotNone(atspi.find(app, SEND_TO_TRAY, timeout=15.0), "signed in: the page")

    def viewable(self):
        info = self.desktop.window(self.window)
        return info is not None and info.viewable

    def hidden(self):
        info = self.desktop.window(self.window)
        return info is not None and info.map_state == "IsUnMapped"

    def calls(self):
        if not os.path.exists(self.calls_path):
            return []
        with open(self.calls_path) as log:
            return log.read().splitlines()

    def wait_for_calls(self, expected):
        wait_until(lambda: self.calls() == expected)
        self.assertEqual(self.calls(), expected)

    def tray_icons(self):
        return self.desktop.tray_icons(PROGRAM_CLASS)

    def click_tray_icon(self, button):
        icons = self.tray_icons()
        self.assertEqual(len(icons), 1, "one tray icon")
        _, info = icons[0]
        self.desktop.click(info.x + info.width // 2, info.y + info.height // 2, button)

    def choose_tray_command(self, number):
        """Opens the tray icon's menu with a right click and chooses command 1 or 2 with the
        keyboard (a pop-up menu is not among the accessible application's windows)."""
        self.click_tray_icon(3)
        menu = wait_until(self.tray_menu)
        self.assertIsNotNone(menu, "no menu opened")
        self.desktop.key(*(["Down"] * number), "Return")

    def tray_menu(self):
        """The program's pop-up menu window while it is open: a mapped, unmanaged window of the
        program's class that is not the main window."""
        for wid in self.desktop.windows_of_class(PROGRAM_CLASS):
            info = self.desktop.window(wid)
            if wid != self.window and info is not None and info.viewable and info.width > 60:
                return wid
        return None

    def press_control(self, name):
        app = atspi.application(self.program.pid)
        self.assertIsNotNone(app, "the program is not on the accessibility bus")
        control = atspi.find(app, name)
        self.assertIsNotNone(control, f"no control named {name!r}")
        atspi.press(control)

    def wait_for_exit(self, limit=10.0):
        try:
            return self.program.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            self.fail(f"the program still runs after {limit} s")


class WithATray(DesktopProgramTest):
    tray = True

    def test_a_opens_at_its_place_once_painted_and_makes_a_screenshot(self):
        self.start_and_wait_until_shown()
        self.assertTrue(wait_until(lambda: "first frame" in self.desktop.output("first")),
                        "the shown window is painted")
        self.assertIn(f'"{TITLE}"', self.desktop.property(self.window, "_NET_WM_NAME"))
        info = self.desktop.window(self.window)
        self.assertEqual((info.width, info.height), (1260, 865))
        left, _, top, _ = self.desktop.frame_extents(self.window)
        self.assertEqual((info.x - left, info.y - top), (10, 10), "the frame's top left")

        app = atspi.application(self.program.pid)
        self.assertIsNotNone(atspi.find(app, TITLE, "frame"))

        path = os.path.join(os.environ.get("QV_SCREENSHOTS", self.desktop.folder),
                            "desktop_program_frame.png")
        self.desktop.screenshot(self.window, path)
        self.assertEqual(self.desktop.image_size(path), (1260, 865))

    def test_b_hides_to_the_tray_and_comes_back_from_every_path(self):
        self.start_and_wait_until_shown()
        self.assertEqual(self.tray_icons(), [], "no tray icon before the first close")

        self.desktop.close_window(self.window)
        self.assertTrue(wait_until(self.hidden), "closing hides the window")
        self.assertTrue(wait_until(lambda: len(self.tray_icons()) == 1), "the icon appears")
        self.assertIsNone(self.program.poll(), "still running")
        self.wait_for_calls(["windowVisible false"])

        # A second copy hands over to the first and leaves.
        started = time.monotonic()
        second = self.start_program("second")
        try:
            self.assertEqual(second.wait(timeout=SECOND_COPY_LIMIT), 0)
        finally:
            if second.poll() is None:
                second.kill()
        print(f"second copy left after {time.monotonic() - started:.3f} s", file=sys.stderr)
        self.assertTrue(wait_until(self.viewable), "the first window is shown again")
        self.wait_for_calls(["windowVisible false", "windowVisible true"])

        # The header's tray button, pressed through the accessibility bus: hidden again.
        self.press_control(SEND_TO_TRAY)
        self.assertTrue(wait_until(self.hidden))
        self.click_tray_icon(1)
        self.assertTrue(wait_until(self.viewable), "a left click on the icon restores")

        self.desktop.close_window(self.window)
        self.assertTrue(wait_until(self.hidden))
        self.choose_tray_command(1)
        self.assertTrue(wait_until(self.viewable), "the menu's first command restores")
        self.wait_for_calls(["windowVisible false", "windowVisible true"] * 3)
        self.assertEqual(len(self.tray_icons()), 1, "later closes add no second icon")

        self.choose_tray_command(2)
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertEqual(self.tray_icons(), [], "no icon left behind")
        self.assertEqual([name for name in os.listdir(self.desktop.runtime)
                          if name.startswith("QuorvaneSound")], [], "lock and socket removed")

    def test_c_follows_the_tray_host_when_it_restarts_or_goes(self):
        self.start_and_wait_until_shown()
        self.desktop.close_window(self.window)
        self.assertTrue(wait_until(lambda: len(self.tray_icons()) == 1))

        # A tray host that comes straight back gets the icon again; the window stays hidden.
        self.desktop.stop_tray()
        self.desktop.start_tray()
        self.assertTrue(wait_until(lambda: len(self.tray_icons()) == 1), "the icon is back")
        time.sleep(3.5)  # longer than the program waits for a tray host to come back
        self.assertTrue(self.hidden())

        # One that is gone for good: the hidden window comes back so the user can reach it.
        self.desktop.stop_tray()
        self.assertTrue(wait_until(self.viewable), "the window comes back without a tray")
        self.wait_for_calls(["windowVisible false", "windowVisible true"])
        self.desktop.start_tray()
        self.assertEqual(self.tray_icons(), [])


class WithoutATray(DesktopProgramTest):
    tray = False

    def test_the_tray_button_minimises_and_the_close_button_ends_the_program(self):
        self.start_and_wait_until_shown()
        self.press_control(SEND_TO_TRAY)
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" in
                                   self.desktop.window_states(self.window)),
                        "minimised: without a tray a hidden window could not be found again")
        self.assertIsNone(self.program.poll())
        self.assertEqual(self.calls(), [], "the app still counts the window as shown")

        subprocess.run(["xdotool", "windowactivate", "--sync", str(self.window)],
                       env=self.desktop.env(), check=False)
        self.assertTrue(wait_until(self.viewable))
        self.desktop.close_window(self.window)
        self.assertEqual(self.wait_for_exit(), 0)
        self.assertEqual(self.calls(), [])


    def test_settings_keep_their_fractions_in_a_locale_with_a_decimal_comma(self):
        """A German desktop: the toolkit takes the locale from the environment, where "1.5"
        would read as 1 to a C conversion. The program reads the file and writes it back at
        its end with every fraction intact."""
        profile = {"name": "Fractions", "gains": [1.5, -4.5, 1.25, 0, 0, 0, 0, 0, 0, -0.75],
                   "preamp": -4.5, "width": 1.25, "limiter": True}
        stored = {"a": profile, "b": dict(profile, name="Other", preamp=-1.5),
                  "deviceTuning": False, "gameOpacity": 0.5, "profiles": [profile]}
        os.makedirs(self.data_folder(), exist_ok=True)
        path = os.path.join(self.data_folder(), "settings.json")
        with open(path, "w") as file:
            json.dump(stored, file)

        self.start_and_wait_until_shown(LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
        self.desktop.close_window(self.window)
        self.assertEqual(self.wait_for_exit(), 0)

        with open(path) as file:
            written = json.load(file)
        self.assertEqual(written["a"], profile)
        self.assertEqual(written["b"]["preamp"], -1.5)
        self.assertEqual(written["gameOpacity"], 0.5)
        self.assertEqual(written["profiles"], [profile])


class OnASmallScreen(DesktopProgramTest):
    """1280 × 720 without a tray: too short for 865 pixels and a title bar."""
    tray = False
    screen = "1280x720"

    def test_the_whole_window_stays_on_the_screen(self):
        self.start_and_wait_until_shown(sign_in=False)
        info = self.desktop.window(self.window)
        left, right, top, bottom = self.desktop.frame_extents(self.window)
        frame = (info.x - left, info.y - top, info.x + info.width + right,
                 info.y + info.height + bottom)
        self.assertEqual(frame[0], 10, "the origin is kept where it fits")
        self.assertEqual(info.width, 1260, "the width is kept where it fits")
        self.assertGreaterEqual(frame[1], 0)
        self.assertLessEqual(frame[3], 720, f"frame {frame} leaves the screen")
        self.assertEqual(frame[3] - frame[1], 720, "shrunk only as far as needed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
