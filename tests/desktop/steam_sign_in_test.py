"""The Steam sign-in as a player meets it in quorvane_sound: on a private X desktop (Xvfb,
openbox), "ورود یا ثبت‌نام با Steam" opens the sign-in dialog and the default browser, here a
scripted stand-in (steam_browser.py as $BROWSER) that loads the development service's Steam login
page and follows it back to the program's loopback address. A Steam account that has no account
yet registers with a mobile number and an SMS code; signed out and back, the same Steam account
then signs in at once. Controls are found and pressed through the accessibility bus by their
accessible names.

Environment: QV_PROGRAM (the program), QV_DEV_SERVICE_PROGRAM (the development service),
QV_SCREENSHOTS (where the screens go), QV_DESKTOP_DISPLAY (the X display number to prefer).
"""

import json
import os
import random
import ssl
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import wait_until  # noqa: E402
from desktop_test_case import DesktopTestCase  # noqa: E402
from sign_in import code_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("QV_PROGRAM", "quorvane_sound")
TITLE = "Quorvane Sound"
STEAM_BUTTON = "ورود یا ثبت‌نام با Steam"
DIALOG_TITLE = "ورود با Steam"
CREATE_ACCOUNT = "ساخت حساب"
MOBILE_NUMBER = "شمارهٔ موبایل"
SMS_CODE = "کد پیامک"
SEND_CODE = "ارسال کد تأیید"
SIGN_UP = "ثبت‌نام و ورود"
SEND_TO_TRAY = "فرستادن به سینی ویندوز"
SIGN_OUT_BUTTON = "خروج از حساب کوروین"
SIGN_OUT = "خروج"


class SteamSignInTest(DesktopTestCase):
    display = 92

    # --- helpers ---------------------------------------------------------------------------

    def control(self, root, name, role=None, timeout=15.0):
        node = atspi.find(root, name, role=role, timeout=timeout)
        self.assertIsNotNone(node, f"no control named {name!r}")
        return node

    def steer_steam(self, steam_id):
        """Makes the development service's simulated Steam sign in `steam_id` from now on."""
        context = ssl.create_default_context(cafile=self.service["QV_DEV_SERVICE_CA"])
        request = urllib.request.Request(
            self.service["QV_DEV_SERVICE_URL"] + "/dev/steam",
            data=json.dumps({"steamId": steam_id, "outcome": "ok"}).encode(),
            headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, context=context, timeout=10) as answer:
            self.assertEqual(answer.status, 204)

    def steam_links(self):
        context = ssl.create_default_context(cafile=self.service["QV_DEV_SERVICE_CA"])
        with urllib.request.urlopen(self.service["QV_DEV_SERVICE_URL"] + "/dev/state",
                                    context=context, timeout=10) as answer:
            return json.load(answer)["steamLinks"]

    def browser_visits(self):
        if not os.path.exists(self.browser_log):
            return []
        with open(self.browser_log) as log:
            return log.read().splitlines()

    def screenshot(self, title, name):
        window = wait_until(lambda: self.desktop.find_window(title))
        self.assertIsNotNone(window, f"no window titled {title!r}")
        folder = os.environ.get("QV_SCREENSHOTS", self.desktop.folder)
        os.makedirs(folder, exist_ok=True)
        self.desktop.screenshot(window, os.path.join(folder, name))

    def signed_in(self):
        return atspi.find(self.app, SEND_TO_TRAY, timeout=20.0) is not None

    # --- the player's path -----------------------------------------------------------------

    def test_a_new_steam_account_registers_then_signs_in_at_once(self):
        steam_id = "7656119" + "".join(random.choice("0123456789") for _ in range(10))
        self.steer_steam(steam_id)
        self.browser_log = os.path.join(self.desktop.folder, "browser.log")
        data = os.path.join(self.desktop.folder, "steam.data")
        os.makedirs(data, exist_ok=True)
        SteamSignInTest.program = self.desktop.launch(
            [PROGRAM], "program", LOCALAPPDATA=data,
            BROWSER=os.path.join(HERE, "steam_browser.py"),
            QV_STEAM_BROWSER_CA=self.service["QV_DEV_SERVICE_CA"],
            QV_STEAM_BROWSER_LOG=self.browser_log)
        self.assertIsNotNone(wait_until(lambda: self.desktop.find_window(TITLE)),
                             "no window titled Quorvane Sound")
        self.app = atspi.application(self.program.pid)
        self.assertIsNotNone(self.app, "the program is not on the accessibility bus")

        # The browser comes back "pending": the dialog asks for an account.
        atspi.press(self.control(self.app, STEAM_BUTTON))
        dialog = self.control(self.app, DIALOG_TITLE, role="dialog")
        create = self.control(dialog, CREATE_ACCOUNT)
        self.assertTrue(wait_until(lambda: atspi.showing(create), timeout=20.0),
                        f"no account step; the browser's visits: {self.browser_visits()}")
        self.assertTrue(wait_until(lambda: len(self.browser_visits()) == 2))
        visits = self.browser_visits()
        self.assertTrue(visits[0].startswith("200 https://127.0.0.1:"), visits)
        self.assertRegex(visits[1], r"^200 http://127\.0\.0\.1:\d+/steam\?status=pending&code=")
        self.screenshot(DIALOG_TITLE, "desktop-steam-account-step.png")

        number = "09" + "".join(random.choice("0123456789") for _ in range(9))
        atspi.set_text(atspi.find_editable(dialog, MOBILE_NUMBER, timeout=10.0), number)
        atspi.press(self.control(dialog, SEND_CODE))
        code = wait_until(lambda: code_for(self.service, number), timeout=15.0)
        self.assertIsNotNone(code, "the service sent no code")
        field = atspi.find_editable(dialog, SMS_CODE, timeout=10.0)
        self.assertIsNotNone(field, "no SMS code field in the dialog")
        atspi.set_text(field, code)
        self.screenshot(DIALOG_TITLE, "desktop-steam-code-sent.png")
        atspi.press(self.control(dialog, SIGN_UP))

        self.assertTrue(self.signed_in(), "signed in: the studio page")
        self.assertTrue(wait_until(lambda: self.desktop.find_window(DIALOG_TITLE) is None),
                        "the dialog closed")
        self.assertIn(steam_id, self.steam_links())

        # Signed out and back: the same Steam account now signs in without a step.
        atspi.press(self.control(self.app, SIGN_OUT_BUTTON))
        atspi.press(self.control(self.app, SIGN_OUT, role="push button"))
        atspi.press(self.control(self.app, STEAM_BUTTON, timeout=20.0))
        self.assertTrue(self.signed_in(), "signed in again with Steam alone")
        self.assertTrue(wait_until(lambda: len(self.browser_visits()) == 4))
        visits = self.browser_visits()
        self.assertRegex(visits[3], r"^200 http://127\.0\.0\.1:\d+/steam\?status=ok&code=")
        self.screenshot(TITLE, "desktop-steam-signed-in.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
