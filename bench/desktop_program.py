"""Whole-process figures of quorvane_sound on a private X desktop (Xvfb, openbox, trayer):

  start-up     from the moment the process is started to its first painted frame on screen
               (the program prints the time of that frame when QV_STARTUP_TRACE is set), and
               the processor time the process used until then (wall time stretches with the
               machine's load; processor time does not);
  memory       resident set size once the window is shown (VmRSS);
  idle CPU     hidden in the tray with nothing playing, the share of one core used over a window
               of --idle-seconds (user + system time from /proc).

Usage (Debian's python3, after a release build):
  /usr/bin/python3 bench/desktop_program.py [--program build/release/program/quorvane_sound]
                                            [--display 95] [--runs 5] [--idle-seconds 60]
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from desktop_session import Desktop, wait_until  # noqa: E402

TITLE = "Quorvane Sound"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def first_frame_ns(desktop, name):
    for line in desktop.output(name).splitlines():
        if line.startswith("first frame "):
            return int(line.split()[2])
    return None


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def stop(process):
    process.terminate()
    process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parser.add_argument("--program",
                        default=os.path.join(root, "build/release/program/quorvane_sound"))
    parser.add_argument("--display", type=int, default=95)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    options = parser.parse_args()

    desktop = Desktop(options.display, tray=True).start()
    try:
        startups = []
        startup_cpu = []
        residents = []
        for run in range(options.runs):
            name = f"run{run}"
            started = time.time_ns()
            # As most users run it: without a screen reader's accessibility bridge.
            process = desktop.launch([options.program], name, accessible=False,
                                     QV_STARTUP_TRACE="1")
            if not wait_until(lambda: first_frame_ns(desktop, name), timeout=30):
                stop(process)
                sys.exit(f"run {run}: no first frame; stderr:\n{desktop.output(name)}")
            startups.append((first_frame_ns(desktop, name) - started) / 1e6)
            # The processor time it took, which the machine's load does not stretch.
            startup_cpu.append(cpu_ticks(process.pid) / CLOCK_TICKS * 1000)
            time.sleep(1.0)  # let the shown window settle
            residents.append(resident_kib(process.pid) / 1024)
            if run + 1 < options.runs:
                stop(process)

        # The last copy goes to the tray and idles there.
        window = desktop.find_window(TITLE)
        desktop.close_window(window)
        if not wait_until(lambda: desktop.window(window).map_state == "IsUnMapped"):
            sys.exit("the window did not hide to the tray")
        time.sleep(2.0)
        before = cpu_ticks(process.pid)
        time.sleep(options.idle_seconds)
        used = (cpu_ticks(process.pid) - before) / CLOCK_TICKS
        stop(process)

        print(f"start-up to first painted frame: median {statistics.median(startups):.0f} ms, "
              f"max {max(startups):.0f} ms over {len(startups)} runs "
              f"({', '.join(f'{s:.0f}' for s in startups)})")
        print(f"processor time until then: median {statistics.median(startup_cpu):.0f} ms")
        print(f"load average while measuring: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        print(f"resident memory with the window shown: median {statistics.median(residents):.1f}"
              f" MiB, max {max(residents):.1f} MiB")
        print(f"hidden in the tray for {options.idle_seconds:.0f} s: {used * 1000:.0f} ms of CPU, "
              f"{100 * used / options.idle_seconds:.3f} % of one core")
    finally:
        desktop.stop()


if __name__ == "__main__":
    main()
