#!/usr/bin/env python3
"""Measures the client at rest on the bundled work directory and prints each
figure against its goal: CPU use and thread wake-ups a second while nothing
changes on screen, resident memory, and the time until the window is mapped
against a bare GL window compiling the same built-in shaders (zrc_bare_window
of the benchmark programs), the two started alternately, one at a time.

Runs the programs under their own Xvfb with Mesa's software renderer. The
figures count the client's own use only, but a loaded machine still stretches
the start: the load is printed with them, say it when quoting them.

  tools/measure-rest.py [--program build/rel/talvuren]
                        [--bare build/rel/bench/zrc_bare_window] [--starts 3]
                        [--display :179] [--settle 5] [--seconds 10]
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


def start_until_mapped(command, display):
    """Starts the program and waits for its window; the process and the
    seconds until the window was viewable (None when it never was)."""
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = started + 60
    while time.monotonic() < deadline and process.poll() is None:
        if mapped_window(display):
            return process, time.monotonic() - started
        time.sleep(0.02)
    return process, None


def end(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(root, "build/rel/talvuren"))
    parser.add_argument("--bare", default=os.path.join(root, "build/rel/bench/zrc_bare_window"))
    parser.add_argument("--starts", type=int, default=3, help="starts of each program, alternating")
    parser.add_argument("--display", default=":179")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after the window maps before measuring")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of the measurement")
    args = parser.parse_args()

    for tool in ("Xvfb", "xwininfo"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    for program in (args.program, args.bare):
        if not os.access(program, os.X_OK):
            sys.exit(f"no program at {program}: build the Release configuration first")

    server = start_xvfb(args.display)
    bare_starts, client_starts = [], []
    client = None
    try:
        # Alternating, so that the machine's load falls on both; the last
        # client stays up for the measurement at rest.
        for start in range(max(args.starts, 1)):
            bare, seconds = start_until_mapped([args.bare], args.display)
            end(bare)
            if seconds is None:
                sys.exit("the bare GL window never mapped")
            bare_starts.append(seconds)
            client, seconds = start_until_mapped([args.program], args.display)
            if seconds is None:
                sys.exit("the client's window never mapped")
            client_starts.append(seconds)
            if start + 1 < args.starts:
                end(client)
                client = None

        time.sleep(args.settle)
        cpu0, sw0, t0 = cpu_seconds(client.pid), switches(client.pid), time.monotonic()
        time.sleep(args.seconds)
        cpu1, sw1, t1 = cpu_seconds(client.pid), switches(client.pid), time.monotonic()
        rss = resident_mb(client.pid)
    finally:
        if client:
            end(client)
        server.terminate()
        server.wait()

    elapsed = t1 - t0
    cpu = 100.0 * (cpu1 - cpu0) / elapsed
    wakeups = (sw1 - sw0) / elapsed
    mapped_after, bare = median(client_starts), median(bare_starts)
    ratio = mapped_after / bare
    print(f"machine load (1 min): {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"rest CPU:        {cpu:7.1f} % of one core   goal <= {GOALS['cpu']:.0f}    {verdict(cpu, GOALS['cpu'])}")
    print(f"rest wake-ups:   {wakeups:7.0f} / s            goal <= {GOALS['wakeups']:.0f}  "
          f"{verdict(wakeups, GOALS['wakeups'])}")
    print(f"resident memory: {rss:7.0f} MB             goal <= {GOALS['rss']:.0f}  {verdict(rss, GOALS['rss'])}")
    print(f"window mapped:   {mapped_after:7.2f} s after start (median of {len(client_starts)}), {ratio:.1f}x "
          f"the bare GL window ({bare:.2f} s)   goal <= 2x  {verdict(ratio, 2.0)}")


if __name__ == "__main__":
    main()
