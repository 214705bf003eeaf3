"""The Steam sign-in of quorvane_sound as a user meets it, on a private X desktop: the sign-in
card's Steam button opens the Steam dialog, the program sends the "browser" ($BROWSER, here
steam_browser.py) to the development service's login page, the browser comes back to the
program's loopback listener, and the dialog's account step makes an account for a new number with
the code the service sends; the studio page then shows. Controls are found and pressed through the
accessibility bus by their names. Qt's URL opener starts $BROWSER where no xdg-open is installed,
and xdg-open on a desktop it does not know starts $BROWSER as well.

Environment: QV_PROGRAM, QV_DEV_SERVICE_PROGRAM, QV_SCREENSHOTS, QV_DESKTOP_DISPLAY as for
desktop_program_test.py.
"""

import json
import os
import random
import ssl
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Desktop, wait_until  # noqa: E402
from sign_in import code_for, start_dev_service, stop_dev_service  # noqa: E402

PROGRAM = os.environ.get("QV_PROGRAM", "quorvane_sound")
TITLE = "Quorvane Sound"
BROWSER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "steam_browser.py")
STEAM_BUTTON = "ورود یا ثبت\u200cنام با Steam"
STEAM_TITLE = "ورود با Steam"
MOBILE_NUMBER = "شمارهٔ موبایل"
SMS_CODE = "کد پیامک"
SEND_CODE = "ارسال کد تأیید"
REGISTER = "ثبت\u200cنام و ورود"
SEND_TO_TRAY = "فرستادن به سینی ویندوز"


class SteamSignInTest(unittest.TestCase):
    desktop = None
    service = None

    @classmethod
    def setUpClass(cls):
        cls.service = start_dev_service()
        display = int(os.environ.get("QV_DESKTOP_DISPLAY", "93"))
        cls.desktop = Desktop(display, tray=True).start()
        try:
            os.environ["DISPLAY"] = cls.desktop.display
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.desktop.env()["DBUS_SESSION_BUS_ADDRESS"]
            global atspi
            import atspi  # noqa: F401
        except BaseException:
            cls.desktop.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.desktop is not None:
            cls.desktop.stop()
        stop_dev_service(cls.service)

    def setUp(self):
        self.program = None

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(timeout=5)
            except Exception:
                self.program.kill()
                self.program.wait()

    def control(self, path, body):
        """A /dev/ control request to the shared service."""
        context = ssl.create_default_context(cafile=self.service["QV_DEV_SERVICE_CA"])
        request = urllib.request.Request(self.service["QV_DEV_SERVICE_URL"] + path,
                                         data=json.dumps(body).encode(), method="POST",
                                         headers={"content-type": "application/json"})
        with urllib.request.urlopen(request, context=context, timeout=10) as answer:
            self.assertLess(answer.status, 300)

    def test_new_steam_account_registers_and_signs_in(self):
        # A Steam account of this run's own, linked to no account yet: the "pending" way.
        steam_id = "7656119" + "".join(random.choice("0123456789") for _ in range(10))
        self.control("/dev/steam", {"steamId": steam_id, "outcome": "ok"})
        browser_log = os.path.join(self.desktop.folder, "steam-browser.log")
        data = os.path.join(self.desktop.folder, "steam.data")
        os.makedirs(data, exist_ok=True)
        self.program = self.desktop.launch(
            [PROGRAM], "steam", LOCALAPPDATA=data, BROWSER=BROWSER,
            QV_DEV_SERVICE_CA=self.service["QV_DEV_SERVICE_CA"],
            QV_STEAM_BROWSER_LOG=browser_log)
        self.assertIsNotNone(wait_until(lambda: self.desktop.find_window(TITLE)))
        app = atspi.application(self.program.pid)
        self.assertIsNotNone(app, "the program is not on the accessibility bus")

        button = atspi.find(app, STEAM_BUTTON, timeout=15.0)
        self.assertIsNotNone(button, "no Steam button on the sign-in card")
        atspi.press(button)
        dialog = atspi.find(app, STEAM_TITLE, role="dialog", timeout=10.0)
        self.assertIsNotNone(dialog, "no Steam dialog")

        # The browser went to the login page and came back: the account step.
        phone = atspi.find_editable(dialog, MOBILE_NUMBER, timeout=10.0)
        self.assertIsNotNone(phone, "no number field")
        self.assertTrue(wait_until(lambda: atspi.showing(phone), timeout=20.0),
                        "no account step; browser: " + self.read(browser_log))
        self.assertIn("-> 200", self.read(browser_log))
        number = "09" + "".join(random.choice("0123456789") for _ in range(9))
        atspi.set_text(phone, number)
        atspi.press(atspi.find(dialog, SEND_CODE))
        code = wait_until(lambda: code_for(self.service, number), timeout=15.0)
        self.assertIsNotNone(code, "the service sent no code")
        field = atspi.find_editable(dialog, SMS_CODE, timeout=10.0)
        self.assertIsNotNone(field, "no code field")
        atspi.set_text(field, code)
        window = self.desktop.find_window(STEAM_TITLE)
        if window is not None:
            self.desktop.screenshot(window, os.path.join(
                os.environ.get("QV_SCREENSHOTS", self.desktop.folder), "desktop-steam-dialog.png"))
        atspi.press(atspi.find(dialog, REGISTER, timeout=10.0))

        self.assertIsNotNone(atspi.find(app, SEND_TO_TRAY, timeout=15.0),
                             "signed in with Steam: the page")

    @staticmethod
    def read(path):
        if not os.path.exists(path):
            return "(nothing)"
        with open(path) as text:
            return text.read()


if __name__ == "__main__":
    unittest.main()
