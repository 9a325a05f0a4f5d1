#!/usr/bin/env python3
"""Measures the client at rest on the bundled work directory and prints each
figure against its goal: CPU use and thread wake-ups a second while nothing
changes on screen, resident memory, and the time until the window is mapped
against a bare GL window (glxgears) started on the same display just before.

Runs the program under its own Xvfb with Mesa's software renderer. The figures
count the client's own use only, but a loaded machine still stretches the
start: say the load (printed) when quoting them.

  tools/measure-rest.py [--program build/rel/talvuren] [--display :179]
                        [--settle 5] [--seconds 10]
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

GOALS = {
    "cpu": 5.0,  # percent of one core at rest
    "wakeups": 200.0,  # context switches a second over all threads
    "rss": 150.0,  # MB resident at rest
}


def clock_ticks():
    return os.sysconf(os.sysconf_names["SC_CLK_TCK"])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / clock_ticks()


def switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended between the listing and the read
    return total


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def viewable(display, name):
    """True once a viewable window of that name is on the display."""
    env = dict(os.environ, DISPLAY=display)
    info = subprocess.run(["xwininfo", "-name", name], env=env, capture_output=True, text=True).stdout
    return "IsViewable" in info


def bare_window_map_seconds(display):
    """How long a bare GL window (glxgears) takes to map; None without it."""
    if not shutil.which("glxgears"):
        return None
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    started = time.monotonic()
    gears = subprocess.Popen(["glxgears"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() < started + 30 and gears.poll() is None:
            if viewable(display, "glxgears"):
                return time.monotonic() - started
            time.sleep(0.02)
        return None
    finally:
        gears.terminate()
        gears.wait()


def mapped_window(display):
    """True once a viewable top-level window is on the display, which is the
    script's own: the client's is the only one there."""
    env = dict(os.environ, DISPLAY=display)
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
    for line in tree.splitlines():
        line = line.strip()
        if not line.startswith("0x"):
            continue
        info = subprocess.run(["xwininfo", "-id", line.split()[0]], env=env, capture_output=True, text=True).stdout
        if "IsViewable" in info:
            return True
    return False


def start_xvfb(display):
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if subprocess.run(["xwininfo", "-root"], env=env, capture_output=True).returncode == 0:
            return server
        time.sleep(0.05)
    server.terminate()
    sys.exit(f"Xvfb on {display} did not start")


def verdict(value, goal):
    return "holds" if value <= goal else "MISSED"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(root, "build/rel/talvuren"))
    parser.add_argument("--display", default=":179")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after the window maps before measuring")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of the measurement")
    args = parser.parse_args()

    for tool in ("Xvfb", "xwininfo"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    if not os.access(args.program, os.X_OK):
        sys.exit(f"no program at {args.program}: build it with the Release configuration first")

    server = start_xvfb(args.display)
    bare = bare_window_map_seconds(args.display)
    env = dict(os.environ, DISPLAY=args.display, LIBGL_ALWAYS_SOFTWARE="1")
    started = time.monotonic()
    client = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped_after = None
        deadline = started + 60
        while time.monotonic() < deadline and client.poll() is None:
            if mapped_window(args.display):
                mapped_after = time.monotonic() - started
                break
            time.sleep(0.02)
        if mapped_after is None:
            sys.exit("the client's window never mapped")

        time.sleep(args.settle)
        cpu0, sw0, t0 = cpu_seconds(client.pid), switches(client.pid), time.monotonic()
        time.sleep(args.seconds)
        cpu1, sw1, t1 = cpu_seconds(client.pid), switches(client.pid), time.monotonic()
        rss = resident_mb(client.pid)
    finally:
        client.terminate()
        try:
            client.wait(timeout=10)
        except subprocess.TimeoutExpired:
            client.kill()
        server.terminate()
        server.wait()

    elapsed = t1 - t0
    cpu = 100.0 * (cpu1 - cpu0) / elapsed
    wakeups = (sw1 - sw0) / elapsed
    print(f"machine load (1 min): {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"rest CPU:        {cpu:7.1f} % of one core   goal <= {GOALS['cpu']:.0f}    {verdict(cpu, GOALS['cpu'])}")
    print(f"rest wake-ups:   {wakeups:7.0f} / s            goal <= {GOALS['wakeups']:.0f}  "
          f"{verdict(wakeups, GOALS['wakeups'])}")
    print(f"resident memory: {rss:7.0f} MB             goal <= {GOALS['rss']:.0f}  {verdict(rss, GOALS['rss'])}")
    if bare:
        ratio = mapped_after / bare
        print(f"window mapped:   {mapped_after:7.2f} s after start, {ratio:.1f}x a bare GL window "
              f"({bare:.2f} s)   goal <= 2x  {verdict(ratio, 2.0)}")
    else:
        print(f"window mapped:   {mapped_after:7.2f} s after start (no bare GL window to compare with)")


if __name__ == "__main__":
    main()
