"""The studio page of quorvane_sound as a user meets it: on a private X desktop (Xvfb, openbox,
trayer) against the private sound server's devices ("Virtual Cable" where programs play,
"Headphones" the default output). Controls are found and pressed through the accessibility bus
by the words on them; the devices are chosen with the keyboard; what reaches the headphones is
recorded from their monitor.

The program signs in first with a code from the development account service (sign_in.py).

Environment: QV_PROGRAM, QV_DEV_SERVICE_PROGRAM, QV_SCREENSHOTS, QV_DESKTOP_DISPLAY as for
desktop_program_test.py, and
PULSE_SERVER naming the test sound server (scripts/start-sound-server). Without a sound server
the test is skipped, or fails when QV_REQUIRE_SOUND_SERVER=1.
"""

import array
import math
import os
import random
import subprocess
import sys
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import wait_until  # noqa: E402
from desktop_test_case import DesktopTestCase  # noqa: E402
from sign_in import sign_in  # noqa: E402

PROGRAM = os.environ.get("QV_PROGRAM", "quorvane_sound")
TITLE = "Quorvane Sound"
WINDOWS_SOUND_PATH = "مسیر صدای ویندوز"
VIRTUAL_INPUT = "ورودی مجازی"
PHYSICAL_OUTPUT = "خروجی فیزیکی"
START_WINDOWS_SOUND = "شروع پردازش صدای ویندوز"
HEAR_SAMPLE = "شنیدن نمونه"
STOP = "توقف"
WINDOWS_SOUND = "صدای ویندوز"
STUDIO_SAMPLE = "نمونهٔ استودیو"
SILENCE = "-60 dBFS"
# A recording of the headphones' monitor counts as sound above this RMS (full scale 1): the noise
# is played at about -12 dBFS RMS, silence records as digital zero.
HEARD_RMS = 0.01


def write_noise(path, seconds, rate=48000):
    """White noise, both channels, fixed seed."""
    generator = random.Random(11)
    frames = array.array("h", (int(generator.uniform(-0.4, 0.4) * 32767)
                               for _ in range(int(seconds * rate) * 2)))
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames.tobytes())


def recorded_rms(device, seconds):
    """The RMS (full scale 1) of what `device` (a source) carries for `seconds`."""
    recorder = subprocess.Popen(["parec", f"--device={device}", "--format=s16le", "--rate=48000",
                                 "--channels=2", "--raw"], stdout=subprocess.PIPE)
    time.sleep(seconds)
    recorder.terminate()
    data, _ = recorder.communicate(timeout=5)
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 2 * 2])
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768


class StudioTest(DesktopTestCase):
    display = 94
    tray = True
    needs_sound_server = True

    @classmethod
    def set_up_desktop(cls):
        cls.program = cls.desktop.launch([PROGRAM], "studio")
        cls.window = wait_until(lambda: cls.desktop.find_window(TITLE))
        if cls.window is None:
            raise RuntimeError("no window titled Quorvane Sound")
        cls.app = atspi.application(cls.program.pid)
        if cls.app is None:
            raise RuntimeError("the program is not on the accessibility bus")
        sign_in(cls.app, cls.service)

    # --- helpers ---------------------------------------------------------------------------

    def control(self, name, timeout=10.0):
        node = atspi.find(self.app, name, timeout=timeout)
        self.assertIsNotNone(node, f"no control named {name!r}")
        return node

    def press(self, name):
        atspi.press(self.control(name))

    def field(self, label):
        """A device field's drop-down, found through its label (the drop-down's own accessible
        name is its current choice)."""
        node = atspi.find(self.app, label, role="label", timeout=10)
        self.assertIsNotNone(node, f"no label {label!r}")
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                return relation.getTarget(0)
        self.fail(f"{label!r} labels nothing")

    def choose(self, field, typed):
        """Chooses in a device field as a keyboard user does: opens its list (the accessible
        "ShowMenu" action), types the first letters of the device's name and presses Return."""
        self.desktop.activate(self.window)
        actions = self.field(field).queryAction()
        names = [actions.getName(index) for index in range(actions.nActions)]
        actions.doAction(names.index("ShowMenu"))
        time.sleep(0.5)
        self.desktop.type_text(typed)
        self.desktop.key("Return")

    def level_strip(self, source):
        return self.control(source)

    def level_of(self, source):
        """The level the strip shows for `source`, in dBFS (its accessible description)."""
        text = self.level_strip(source).description.split(",")[0].replace("−", "-")
        return float(text.split()[0])

    def screenshot(self, name):
        folder = os.environ.get("QV_SCREENSHOTS", self.desktop.folder)
        return self.desktop.screenshot(self.window, os.path.join(folder, name))

    def wait_for_control(self, name, timeout=10.0):
        self.assertIsNotNone(atspi.find(self.app, name, timeout=timeout),
                             f"{name!r} never appeared")

    # --- the user's path -------------------------------------------------------------------

    def test_a_routes_windows_sound_from_the_virtual_cable_to_the_headphones(self):
        self.screenshot("desktop-studio.png")
        self.press(WINDOWS_SOUND_PATH)
        self.assertTrue(wait_until(lambda: atspi.showing(self.field(VIRTUAL_INPUT))),
                        "the routing panel did not open")
        self.choose(VIRTUAL_INPUT, "Virtual")
        self.choose(PHYSICAL_OUTPUT, "Headphones")
        self.assertTrue(wait_until(lambda: self.field(VIRTUAL_INPUT).name == "Virtual Cable"))
        self.assertTrue(wait_until(
            lambda: self.field(PHYSICAL_OUTPUT).name.startswith("Headphones")))
        self.screenshot("desktop-routing.png")

        self.press(START_WINDOWS_SOUND)
        self.wait_for_control(STOP)
        noise = os.path.join(self.desktop.folder, "noise.wav")
        write_noise(noise, 8)
        player = subprocess.Popen(["paplay", "--device=virtual_cable", noise])
        try:
            # The level strip moves once the route carries the noise; a loaded machine may take
            # a while to start the player.
            self.assertTrue(wait_until(lambda: self.level_of(WINDOWS_SOUND) > -40, timeout=15),
                            "the level strip did not move")
            self.assertGreater(recorded_rms("headphones.monitor", 1.5), HEARD_RMS,
                               "the cable's sound did not reach the headphones")
            self.screenshot("desktop-routing-playing.png")
            info = self.desktop.window(self.window)
            # Over the body's margin, where the wheel scrolls the page and moves no slider.
            self.desktop.scroll(info.x + 10, info.y + info.height // 2, 12)
            time.sleep(0.5)
            self.screenshot("desktop-routing-panel-playing.png")
        finally:
            player.terminate()
            player.wait()
            # Stopped even when a check failed, so the next test starts from a quiet studio.
            self.press(STOP)
            self.wait_for_control(HEAR_SAMPLE)

    def test_b_plays_the_demo_on_the_default_output_and_stops_it(self):
        self.press(HEAR_SAMPLE)
        self.wait_for_control(STOP)
        self.assertTrue(wait_until(lambda: self.level_of(STUDIO_SAMPLE) > -60, timeout=5),
                        "the level strip did not move")
        self.assertGreater(recorded_rms("headphones.monitor", 2.0), HEARD_RMS,
                           "the sample is not heard on the default output")
        self.screenshot("desktop-demo-playing.png")
        self.press(STOP)
        self.wait_for_control(HEAR_SAMPLE)
        time.sleep(0.5)
        self.assertLess(recorded_rms("headphones.monitor", 1.0), HEARD_RMS / 10,
                        "sound goes on after stop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
