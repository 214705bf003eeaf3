#!/usr/bin/env python3
"""Kills a process that saves settings files back to back at random moments, and checks after
every kill that settings.json is one whole file: valid JSON, the twelve keys in order, and the
number of presets that its save number says.

    settings_kill.py --driver build/dev/tests/settings_saver --kills 10000
"""
import argparse
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

KEYS = ["a", "b", "input", "output", "microphone", "deviceTuning", "autoUpdate", "gameOverlay",
        "gameCorner", "gameOpacity", "shareUsage", "profiles"]


def check(path):
    """The save number of a whole settings file; raises for a broken one."""
    with open(path, "rb") as file:
        text = file.read().decode("utf-8")
    settings = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    keys = [key for key, _ in settings]
    if keys != KEYS:
        raise ValueError(f"keys {keys}")
    values = dict(settings)
    name = dict(values["a"])["name"]
    save = int(name.removeprefix("Save "))
    if len(values["profiles"]) != save % 21:
        raise ValueError(f"save {save} holds {len(values['profiles'])} presets")
    return save


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--folder", help="where to save (default: a new folder in the build tree)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    base = args.folder or tempfile.mkdtemp(prefix="settings-kill-", dir=os.path.dirname(
        os.path.abspath(args.driver)))
    folder = os.path.join(base, "Quorvane Sound")
    path = os.path.join(folder, "settings.json")
    broken = 0
    saves = 0
    for kill in range(args.kills):
        driver = subprocess.Popen([args.driver, folder], stdout=subprocess.PIPE)
        if driver.stdout.readline() != b"ready\n":
            driver.kill()
            driver.wait()
            print(f"kill {kill}: the saver did not start", file=sys.stderr)
            return 1
        time.sleep(rng.uniform(0.0, 0.01))  # somewhere in the saves that follow
        driver.send_signal(signal.SIGKILL)
        driver.wait()
        try:
            saves += check(path) + 1
        except Exception as error:  # any way the file fails to be whole
            broken += 1
            print(f"kill {kill}: broken settings.json: {error}", file=sys.stderr)
    leftover = os.path.exists(path + ".tmp")
    print(f"{args.kills} kills, {saves} saves completed before them, {broken} broken settings.json"
          f"{', a .tmp left by the last kill' if leftover else ''}")
    if not args.folder:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
        os.rmdir(base)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
