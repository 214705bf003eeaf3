"""The game radar as a player meets it in quorvane_sound: on a private X desktop with the openbox
window manager and the private sound server, a stand-in game named like Counter-Strike 2's
executable ("cs2") comes to the front and plays 8-channel sound from its side-left channel. The
studio's radar view shows the game's name and the left direction; switching on the overlay puts
the radar window over the game's corner. Controls are found and pressed through the
accessibility bus by their accessible names.

Environment: QV_PROGRAM (the program), QV_GAME_PLAYER (the stand-in game), QV_SCREENSHOTS (where
the screen goes), QV_DESKTOP_DISPLAY (the X display number to prefer), PULSE_SERVER (the private
sound server; scripts/start-sound-server).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import end_process, wait_until  # noqa: E402
from desktop_test_case import DesktopTestCase  # noqa: E402
from sign_in import sign_in  # noqa: E402

PROGRAM = os.environ.get("QV_PROGRAM", "quorvane_sound")
GAME_PLAYER = os.environ.get("QV_GAME_PLAYER", "cs2")
TITLE = "Quorvane Sound"
OVERLAY_TITLE = "Quorvane Sound Radar"
GAME_TITLE = "game player surround"
RADAR_VIEW = "رادار بازی"
SHOW_OVER_GAME = "نمایش رادار روی بازی"
LEFT_IS_DOMINANT = "جهت غالب · چپ"
SURROUND_LINE = "فراگیر · رادار هشت‌جهته فعال است"
OVERLAY_INSET = 18  # px between the overlay and the game's corner at 96 DPI
CHANNEL_MAP = ("front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,"
               "side-right")


def pactl(*args):
    return subprocess.run(["pactl", *args], capture_output=True, text=True)


class RadarViewTest(DesktopTestCase):
    display = 94
    needs_sound_server = True

    def setUp(self):
        self.processes = []
        self.data = tempfile.mkdtemp(prefix="qv-radar-view-")
        # The game plays into an 8-channel sink of its own, so tests running at the same time do
        # not hear one another.
        self.sink = f"qv_radar_view_{os.getpid()}"
        loaded = pactl("load-module", "module-null-sink", f"sink_name={self.sink}", "rate=44100",
                       "channels=8", f"channel_map={CHANNEL_MAP}")
        self.assertEqual(loaded.returncode, 0, loaded.stderr)
        self.module = loaded.stdout.strip()

    def tearDown(self):
        for process in reversed(self.processes):
            end_process(process)
        pactl("unload-module", self.module)
        shutil.rmtree(self.data, ignore_errors=True)

    def launch(self, args, name, **env):
        process = self.desktop.launch(args, name, **env)
        self.processes.append(process)
        return process

    def game_plays(self):
        """The game's stream plays on its sink."""
        sinks = pactl("list", "short", "sinks").stdout.splitlines()
        index = next((line.split()[0] for line in sinks if line.split()[1:2] == [self.sink]), None)
        inputs = pactl("list", "short", "sink-inputs").stdout.splitlines()
        return index is not None and any(line.split()[1:2] == [index] for line in inputs)

    def window_place(self, title):
        wid = self.desktop.find_window(title)
        return self.desktop.window(wid) if wid is not None else None

    def test_the_radar_view_follows_the_game_and_the_overlay_sits_on_its_corner(self):
        program = self.launch([PROGRAM], "program", LOCALAPPDATA=self.data)
        main = wait_until(lambda: self.desktop.find_window(TITLE), timeout=20)
        self.assertIsNotNone(main, "no window titled Quorvane Sound")
        app = atspi.application(program.pid, timeout=20)
        self.assertIsNotNone(app, "the program never reached the accessibility bus")
        sign_in(app, self.service)
        # The game starts and plays; the radar looks for its stream once it is in front, so the
        # player opens the radar view when the game's sound is already there.
        self.launch([GAME_PLAYER, "--sink", self.sink, "--layout", "surround"], "game")
        game = wait_until(lambda: self.desktop.find_window(GAME_TITLE), timeout=10)
        self.assertIsNotNone(game, "the stand-in game opened no window")
        self.assertTrue(wait_until(self.game_plays, timeout=10), "the game's stream never started")

        self.desktop.activate(main)
        view = atspi.find(app, RADAR_VIEW, timeout=20)
        self.assertIsNotNone(view, "no radar view segment")
        # The user clicks the segment where the accessibility bus says it is.
        x, y, width, height = view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.desktop.click(x + width // 2, y + height // 2)
        self.assertTrue(wait_until(lambda: atspi.find(app, "رادار صدای بازی", timeout=0)),
                        "the radar view did not open")

        # Back to the game.
        self.desktop.activate(game)
        self.assertTrue(wait_until(lambda: self.desktop.active_window() == game), "not in front")

        self.assertIsNotNone(atspi.find(app, "Counter-Strike 2", "label", timeout=15),
                             "the radar view does not name the game")
        self.assertIsNotNone(atspi.find(app, SURROUND_LINE, "label", timeout=10))
        self.assertIsNotNone(atspi.find(app, LEFT_IS_DOMINANT, "label", timeout=10),
                             "the left direction is not the dominant one")
        disc = atspi.find(app, "رادار صدای بازی")
        self.assertIsNotNone(disc)
        self.assertEqual(disc.description, LEFT_IS_DOMINANT)

        def overlay_shown():
            place = self.window_place(OVERLAY_TITLE)
            return place if place is not None and place.viewable else None

        self.assertIsNone(overlay_shown(), "the overlay shows before it is switched on")
        overlay_switch = atspi.find(app, SHOW_OVER_GAME)
        self.assertIsNotNone(overlay_switch)
        atspi.press(overlay_switch)

        # Corner 0 is the game's top right.
        overlay = wait_until(overlay_shown, timeout=10)
        self.assertIsNotNone(overlay, "the overlay was never shown")
        client = self.desktop.window(game)
        self.assertEqual(overlay.y, client.y + OVERLAY_INSET)
        self.assertEqual(overlay.x + overlay.width, client.x + client.width - OVERLAY_INSET)
        self.assertEqual(self.desktop.active_window(), game, "the game stays in front")

        screenshots = os.environ.get("QV_SCREENSHOTS")
        if screenshots:
            os.makedirs(screenshots, exist_ok=True)
            subprocess.run(["import", "-window", "root",
                            os.path.join(screenshots, "radar-over-game.png")],
                           env=self.desktop.env(), check=True)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
