"""Signing quorvane_sound in as a user does: the development account service at the program's
built-in address (scripts/start-dev-service), a mobile number of the test's own, the code the
service hands out, typed through the accessibility bus. Import after the desktop's D-Bus session
is in the environment (see atspi.py)."""

import os
import random
import shlex
import subprocess

from desktop_session import wait_until

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MOBILE_NUMBER = "شماره موبایل"
SMS_CODE = "کد پیامک"
GET_CODE = "دریافت کد ورود"
SIGN_IN = "ورود"
# The studio page's header button, there once the page has replaced the sign-in card.
SEND_TO_TRAY = "فرستادن به سینی ویندوز"


def start_dev_service():
    """Starts the service unless it runs; its export lines as a dict (QV_DEV_SERVICE_CODES, …).
    QV_DEV_SERVICE_PROGRAM names the service program when set."""
    command = [os.path.join(REPOSITORY, "scripts", "start-dev-service")]
    if os.environ.get("QV_DEV_SERVICE_PROGRAM"):
        command += ["--program", os.environ["QV_DEV_SERVICE_PROGRAM"]]
    result = subprocess.run(command, cwd=REPOSITORY, capture_output=True, text=True, check=True)
    exports = {}
    for word in shlex.split(result.stdout.replace("export ", " ")):
        name, _, value = word.partition("=")
        exports[name] = value
    return exports


def stop_dev_service(service):
    """Ends the service if start_dev_service started it."""
    if service and service.get("QV_DEV_SERVICE_STARTED") == "1":
        subprocess.run(["kill", service["QV_DEV_SERVICE_PID"]], check=False)


def code_for(service, number):
    path = service["QV_DEV_SERVICE_CODES"]
    if not os.path.exists(path):
        return None
    with open(path) as codes:
        found = [line.split()[1] for line in codes.read().splitlines()
                 if line.split()[:1] == [number]]
    return found[-1] if found else None


def sign_in(app, service):
    """Signs the program whose accessible application is `app` in and waits for the studio page;
    raises when it cannot."""
    import atspi
    number = "09" + "".join(random.choice("0123456789") for _ in range(9))
    phone = atspi.find_editable(app, MOBILE_NUMBER, timeout=15.0)
    if phone is None:
        raise RuntimeError("no mobile number field")
    atspi.set_text(phone, number)
    atspi.press(atspi.find(app, GET_CODE))
    code = wait_until(lambda: code_for(service, number), timeout=15.0)
    if code is None:
        raise RuntimeError("the service sent no code")
    field = atspi.find_editable(app, SMS_CODE)
    if field is None:
        raise RuntimeError("no code field")
    atspi.set_text(field, code)
    atspi.press(atspi.find(app, SIGN_IN))
    if atspi.find(app, SEND_TO_TRAY, timeout=15.0) is None:
        raise RuntimeError("signed in, but the studio page never showed")
