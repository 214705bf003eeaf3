"""quorvane_sound while the Secret Service never answers, as a user meets a keyring stuck on its
unlock prompt: on a private X desktop (Xvfb, openbox, no tray) whose session bus has a stand-in
that owns org.freedesktop.secrets and drops every call (tests/support/silent_secret_service.py).

The program signs in with a code from the development account service; storing the session then
asks the Secret Service for the key and waits. Meanwhile the window must go on answering: the
accessibility bus answers, a key press moves the focus and the window repaints; the sign-in
completes once the session call's time limit has answered for the keyring, and no account.dpapi
is written. Closing the window during the wait ends the program at once.

Environment: QV_PROGRAM, QV_DEV_SERVICE_PROGRAM, QV_SCREENSHOTS and QV_DESKTOP_DISPLAY as for
desktop_program_test.py.
"""

import os
import statistics
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import end_process, wait_until  # noqa: E402
from desktop_test_case import DesktopTestCase  # noqa: E402
from sign_in import (GET_CODE, MOBILE_NUMBER, SEND_TO_TRAY, SIGN_IN, SMS_CODE,  # noqa: E402
                     code_for)

PROGRAM = os.environ.get("QV_PROGRAM", "quorvane_sound")
TITLE = "Quorvane Sound"
CONNECTING = "در حال ارتباط…"
# Bounds for a window or a program that hangs, not speed figures. The session call's limit is
# 10 s and a keyring that does not answer holds a caller for 25 s a request; a window that answers
# does so in milliseconds.
ANSWER_BOUND = 2.0
SIGNED_IN_BOUND = 40.0
QUIT_BOUND = 5.0


class KeyringHangTest(DesktopTestCase):
    display = 95
    keyring = "silent"

    def setUp(self):
        self.program = None
        self.data = os.path.join(self.desktop.folder, self.id() + ".data")
        os.makedirs(self.data)

    def tearDown(self):
        end_process(self.program)

    # --- helpers ---------------------------------------------------------------------------

    def start_program(self):
        self.program = self.desktop.launch([PROGRAM], self.id(), LOCALAPPDATA=self.data)
        self.window = wait_until(lambda: self.desktop.find_window(TITLE))
        self.assertIsNotNone(self.window, "no window titled Quorvane Sound")
        self.app = atspi.application(self.program.pid)
        self.assertIsNotNone(self.app, "the program is not on the accessibility bus")

    def keyring_calls(self):
        path = self.desktop.secret_service_log
        if not os.path.exists(path):
            return []
        with open(path) as log:
            return log.read().splitlines()

    def sign_in_until_the_keyring_hangs(self):
        """Signs in by code; returns once the program waits on the Secret Service (a call reached
        the stand-in) with the sign-in still busy."""
        self.calls_before = len(self.keyring_calls())
        number = "09" + str(time.time_ns())[-9:]
        phone = atspi.find_editable(self.app, MOBILE_NUMBER, timeout=15.0)
        self.assertIsNotNone(phone, "no mobile number field")
        atspi.set_text(phone, number)
        atspi.press(atspi.find(self.app, GET_CODE))
        code = wait_until(lambda: code_for(self.service, number), timeout=15.0)
        self.assertIsNotNone(code, "the service sent no code")
        self.code_field = atspi.find_editable(self.app, SMS_CODE)
        self.assertIsNotNone(self.code_field, "no code field")
        atspi.set_text(self.code_field, code)
        atspi.press(atspi.find(self.app, SIGN_IN))
        self.assertTrue(wait_until(lambda: len(self.keyring_calls()) > self.calls_before,
                                   timeout=15.0),
                        "the program never asked the Secret Service")
        return time.monotonic()

    def timed(self, query):
        """Runs an accessibility query; its answer and how long it took, or fails the test when
        the program does not answer."""
        started = time.monotonic()
        try:
            answer = query()
        except Exception as error:  # a program that does not answer times the call out
            self.fail(f"the program did not answer the accessibility bus: {error}")
        return answer, time.monotonic() - started

    def focused_name(self):
        """The accessible name of the control with the keyboard focus, asked of the program."""
        def search(node):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
            for index in range(node.childCount):
                found = search(node.getChildAtIndex(index))
                if found is not None:
                    return found
            return None
        node = search(self.app)
        return None if node is None else (node.name, node.getRoleName())

    def still_waiting(self):
        """The keyring is still holding the call: the stand-in owns the name and the studio page
        has not replaced the sign-in card."""
        return (self.desktop.silent_secret_service_runs() and
                atspi.find(self.app, SEND_TO_TRAY, timeout=0) is None)

    def screenshot(self, name):
        folder = os.environ.get("QV_SCREENSHOTS", os.path.join(self.desktop.folder, "shots"))
        return self.desktop.screenshot(self.window, os.path.join(folder, name))

    def differing_pixels(self, first, second):
        result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                                capture_output=True, text=True, env=self.desktop.env())
        return int(float(result.stderr.split()[0]))

    # --- tests -------------------------------------------------------------------------------

    def test_the_window_answers_while_the_keyring_hangs_and_the_sign_in_completes(self):
        self.start_program()
        hang_began = self.sign_in_until_the_keyring_hangs()

        # The accessibility bus: the code field's text and place, asked again and again.
        times = []
        for _ in range(10):
            (text, extents), took = self.timed(
                lambda: (self.code_field.queryText().getText(0, -1),
                         self.code_field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)))
            self.assertTrue(text)
            self.assertGreater(extents.width, 0)
            times.append(took)
            time.sleep(0.1)
        self.assertLess(max(times), ANSWER_BOUND)
        busy, _ = self.timed(lambda: atspi.find(self.app, CONNECTING, timeout=0))
        self.assertIsNotNone(busy, "the sign-in is no longer busy")

        # Input and repainting: a Tab moves the focus, and the window shows it.
        before = self.screenshot("keyring-hang.png")
        focused, _ = self.timed(self.focused_name)
        self.desktop.activate(self.window)
        self.desktop.key("Tab")
        moved, took = self.timed(lambda: wait_until(lambda: self.focused_name() != focused,
                                                    timeout=ANSWER_BOUND))
        self.assertTrue(moved, f"the focus stayed on {focused}")
        after = self.screenshot("keyring-hang-after-tab.png")
        self.assertGreater(self.differing_pixels(before, after), 0, "the window did not repaint")
        self.assertTrue(self.still_waiting(), "the keyring stopped waiting during the checks")
        waited_for_checks = time.monotonic() - hang_began

        # The session call's limit answers for the keyring: the sign-in completes.
        page = atspi.find(self.app, SEND_TO_TRAY, timeout=SIGNED_IN_BOUND)
        signed_in_after = time.monotonic() - hang_began
        self.assertIsNotNone(page, "the studio page never showed")
        self.screenshot("keyring-hang-signed-in.png")
        # Nothing stored, sealed or not.
        self.assertEqual(sorted(name for name in os.listdir(self.data) if "account" in name), [])
        self.assertIsNone(self.program.poll())
        print(f"accessibility answers during the hang: median {statistics.median(times) * 1000:.1f}"
              f" ms, longest {max(times) * 1000:.1f} ms over {len(times)} queries; focus moved"
              f" {took * 1000:.0f} ms after Tab; checks done {waited_for_checks:.1f} s into the"
              f" hang; studio page {signed_in_after:.1f} s after the keyring began to hang;"
              f" calls the keyring dropped: {self.keyring_calls()[self.calls_before:]}", flush=True)

    def test_closing_the_window_while_the_keyring_hangs_ends_the_program(self):
        self.start_program()
        self.sign_in_until_the_keyring_hangs()
        self.assertTrue(self.still_waiting())
        closed = time.monotonic()
        # Without a tray, closing the window ends the program.
        self.desktop.close_window(self.window)
        try:
            code = self.program.wait(timeout=QUIT_BOUND)
        except subprocess.TimeoutExpired:
            self.fail(f"the program still runs {QUIT_BOUND} s after its window was closed")
        print(f"the program ended {time.monotonic() - closed:.2f} s after the close",
              flush=True)
        self.assertEqual(code, 0)
        self.assertEqual(sorted(name for name in os.listdir(self.data) if "account" in name), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
