#!/usr/bin/env python3
"""Measures the client on the bundled work directory and in a game scene, and
prints each figure against its goal; exits non-zero when one is missed.

- Rest, offline on the bundled work directory: CPU use and thread wake-ups a
  second while nothing changes on screen, and resident memory.
- Start: the time until the window is mapped against a bare GL window
  compiling the same built-in shaders (zrc_bare_window of the benchmark
  programs), the two started alternately, one at a time.
- Pace, in game: the client logged in on a loopback game server
  (zrc_loopback_world, which writes the scene's work directory), the map over
  the window and creatures walking: CPU use, wake-ups and the frame loop's
  rate.

Runs the programs under their own Xvfb with Mesa's software renderer. The
figures count the client's own use only, but a loaded machine still stretches
the start and may slow the frames: the load is printed with them, say it when
quoting them.

  tools/measure-rest.py [--program build/rel/talvuren]
                        [--bare build/rel/bench/zrc_bare_window]
                        [--scene build/rel/bench/zrc_loopback_world] [--starts 3]
                        [--display :179] [--settle 5] [--seconds 10]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Each figure: its goal and whether it may be at most (True) or at least it.
GOALS = {
    "rest_cpu": (5.0, True),  # percent of one core at rest offline
    "rest_wakeups": (200.0, True),  # context switches a second over all threads
    "rss": (150.0, True),  # MB resident at rest offline
    "start": (2.0, True),  # window mapped, times the bare GL window
    "game_cpu": (60.0, True),  # percent of one core in game
    "game_wakeups": (1500.0, True),
    "game_fps": (57.0, False),  # the frame loop's turns a second, 60 asked for
}


def clock_ticks():
    return os.sysconf(os.sysconf_names["SC_CLK_TCK"])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / clock_ticks()


def switches(pid):
    """Context switches so far by group of threads: the main thread, and the
    others by name without their number (llvmpipe-3 counts as llvmpipe)."""
    groups = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = "main" if task == str(pid) else f.read().strip().rstrip("0123456789").rstrip("-$:")
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        groups[name] = groups.get(name, 0) + int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended between the listing and the read
    return groups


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


def verdict(name, value):
    goal, at_most = GOALS[name]
    held = value <= goal if at_most else value >= goal
    return held, f"goal {'<=' if at_most else '>='} {goal:g}  {'holds' if held else 'MISSED'}"


def start_until_mapped(command, display, cwd=None):
    """Starts the program and waits for its window; the process and the
    seconds until the window was viewable (None when it never was)."""
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def usage(pid, settle, seconds):
    """Percent of one core and wake-ups a second of the process over the
    measurement, after it settled, and the wake-ups a second by group of
    threads."""
    time.sleep(settle)
    cpu0, sw0, t0 = cpu_seconds(pid), switches(pid), time.monotonic()
    time.sleep(seconds)
    cpu1, sw1, t1 = cpu_seconds(pid), switches(pid), time.monotonic()
    elapsed = t1 - t0
    groups = {name: (count - sw0.get(name, 0)) / elapsed for name, count in sw1.items()}
    return 100.0 * (cpu1 - cpu0) / elapsed, sum(groups.values()), groups


def breakdown(groups):
    ordered = sorted(groups.items(), key=lambda item: -item[1])
    return ", ".join(f"{name} {rate:.0f}" for name, rate in ordered if rate >= 0.5)


def measure_start_and_rest(args):
    """Alternating starts of the bare window and the client, then the last
    client at rest: a dict of the figures."""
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
        cpu, wakeups, groups = usage(client.pid, args.settle, args.seconds)
        rss = resident_mb(client.pid)
    finally:
        if client:
            end(client)
    return {"rest_cpu": cpu, "rest_wakeups": wakeups, "rest_groups": groups, "rss": rss, "client_start": median(client_starts),
            "bare_start": median(bare_starts), "starts": len(client_starts)}


def wait_for_line(path, text, process, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with open(path) as f:
                if text in f.read().splitlines():
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    return False


def frame_rates(path):
    try:
        with open(path) as f:
            return [int(line) for line in f.read().split()]
    except FileNotFoundError:
        return []


def measure_game(args):
    """The client in the loopback scene, logged in with the map shown and the
    creatures walking: a dict of the figures."""
    with tempfile.TemporaryDirectory(prefix="zrc-scene-") as scene_dir:
        server = subprocess.Popen([args.scene, scene_dir], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        client = None
        try:
            ready = server.stdout.readline()
            if not ready.startswith("ready"):
                sys.exit("the loopback scene server did not start")
            client, mapped = start_until_mapped([args.program, "--user-dir=" + scene_dir],
                                                args.display, cwd=scene_dir)
            if mapped is None:
                sys.exit("the client's window never mapped in the game scene")
            if not wait_for_line(os.path.join(scene_dir, "events.txt"), "in game", client, 60):
                sys.exit("the client did not enter the game on the loopback server")
            counted = len(frame_rates(os.path.join(scene_dir, "fps.txt")))
            cpu, wakeups, groups = usage(client.pid, args.settle, args.seconds)
            # The seconds that ended within the measurement.
            rates = frame_rates(os.path.join(scene_dir, "fps.txt"))[counted + int(args.settle) + 1:]
        finally:
            if client:
                end(client)
            server.stdin.close()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
    return {"game_cpu": cpu, "game_wakeups": wakeups, "game_groups": groups, "game_fps": median(rates) if rates else 0}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(root, "build/rel/talvuren"))
    parser.add_argument("--bare", default=os.path.join(root, "build/rel/bench/zrc_bare_window"))
    parser.add_argument("--scene", default=os.path.join(root, "build/rel/bench/zrc_loopback_world"))
    parser.add_argument("--starts", type=int, default=3, help="starts of each program, alternating")
    parser.add_argument("--display", default=":179")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds before measuring")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of each measurement")
    args = parser.parse_args()
    # The game scene's client runs in the scene's directory.
    args.program, args.bare, args.scene = (os.path.abspath(path) for path in (args.program, args.bare, args.scene))

    for tool in ("Xvfb", "xwininfo"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    for program in (args.program, args.bare, args.scene):
        if not os.access(program, os.X_OK):
            sys.exit(f"no program at {program}: build the Release configuration first")

    server = start_xvfb(args.display)
    try:
        rest = measure_start_and_rest(args)
        rest_load = os.getloadavg()[0]
        game = measure_game(args)
        game_load = os.getloadavg()[0]
    finally:
        server.terminate()
        server.wait()

    ratio = rest["client_start"] / rest["bare_start"]
    lines = [
        ("rest_cpu", rest["rest_cpu"], f"rest CPU:         {rest['rest_cpu']:7.1f} % of one core"),
        ("rest_wakeups", rest["rest_wakeups"], f"rest wake-ups:    {rest['rest_wakeups']:7.0f} / s"),
        ("rss", rest["rss"], f"resident memory:  {rest['rss']:7.0f} MB at rest"),
        ("start", ratio, f"window mapped:    {rest['client_start']:7.2f} s after start (median of {rest['starts']}), "
                         f"{ratio:.1f}x the bare GL window ({rest['bare_start']:.2f} s)"),
        ("game_cpu", game["game_cpu"], f"in game CPU:      {game['game_cpu']:7.1f} % of one core"),
        ("game_wakeups", game["game_wakeups"], f"in game wake-ups: {game['game_wakeups']:7.0f} / s"),
        ("game_fps", game["game_fps"], f"in game frames:   {game['game_fps']:7d} / s (median)"),
    ]
    print(f"machine load (1 min): {rest_load:.1f} at rest offline, {game_load:.1f} in game, "
          f"on {os.cpu_count()} cores")
    missed = False
    for name, value, text in lines:
        held, goal = verdict(name, value)
        missed |= not held
        print(f"{text:<78} {goal}")
    print(f"wake-ups a second by thread, at rest: {breakdown(rest['rest_groups'])}")
    print(f"wake-ups a second by thread, in game: {breakdown(game['game_groups'])}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
