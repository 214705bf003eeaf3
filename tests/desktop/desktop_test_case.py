"""The frame of every test class in tests/desktop: the development account service
(scripts/start-dev-service) and a private desktop of the class's own (desktop_session.Desktop),
entered, with the accessibility modules imported into the test's module once the desktop's bus is
in the environment (they read it when first imported)."""

import importlib
import os
import shutil
import subprocess
import sys
import unittest

from desktop_session import Desktop, end_process
from sign_in import start_dev_service, stop_dev_service


def sound_server_available():
    """Whether the private sound server of PULSE_SERVER answers."""
    if not os.environ.get("PULSE_SERVER") or shutil.which("pactl") is None:
        return False
    return subprocess.run(["pactl", "info"], capture_output=True).returncode == 0


class DesktopTestCase(unittest.TestCase):
    """A test class on a desktop of its own. Subclasses set the desktop's shape and may start
    what all their tests share in set_up_desktop; `program`, when set there, ends with the
    class."""

    display = 93  # the preferred display number; QV_DESKTOP_DISPLAY overrides it
    tray = False
    screen = "1920x1080"
    keyring = "gnome"
    needs_sound_server = False
    desktop = None
    service = None  # the dev service's export lines, as a dict
    program = None

    @classmethod
    def setUpClass(cls):
        if cls.needs_sound_server and not sound_server_available():
            if os.environ.get("QV_REQUIRE_SOUND_SERVER") == "1":
                raise RuntimeError("no sound server at PULSE_SERVER; run scripts/start-sound-server")
            raise unittest.SkipTest("no sound server (run scripts/start-sound-server)")
        cls.service = start_dev_service()
        try:
            number = int(os.environ.get("QV_DESKTOP_DISPLAY", cls.display))
            cls.desktop = Desktop(number, tray=cls.tray, screen=cls.screen,
                                  keyring=cls.keyring).start()
            cls.desktop.enter()
            module = sys.modules[cls.__module__]
            for name in ("atspi", "pyatspi"):
                setattr(module, name, importlib.import_module(name))
            cls.set_up_desktop()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def set_up_desktop(cls):
        """What the class starts on its desktop before its tests; nothing by default."""

    @classmethod
    def tearDownClass(cls):
        end_process(cls.program, timeout=10)
        if cls.desktop is not None:
            cls.desktop.stop()
        stop_dev_service(cls.service)
