#!/usr/bin/python3
"""The program started from a Wayland session, as on a Wayland desktop.

Starts Weston with its headless backend and Xwayland in a runtime folder of
its own, then the program from the build with the session's environment
(WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland, DISPLAY of Xwayland) and no
platform named: it must ask Qt for the X11 platform, whether or not Qt's
Wayland plugin is installed, and come up through Xwayland, maximised, with
its picture (maximised in a few more starts too), then end on Esc. A platform
named that the program cannot run on (QT_QPA_PLATFORM=wayland, -platform
wayland) must end it with a message that says so, not with an abort.

Exits 77 (skipped) when the compositor or its Xwayland cannot start on this
machine, saying why.

Usage: wayland_session.py --build BUILD_DIR --data DATA_DIR [--out OUTPUT_DIR]
       wayland_session.py --build BUILD_DIR --data DATA_DIR --count-starts N
The second form only starts the program N times, each given two seconds, and
prints how many starts came up maximised and what the others showed; it exits
0 when all did.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
QUICK_STARTS = 4


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def start_compositor(runtime):
    """Weston, headless, with Xwayland; returns (process, X display, socket)."""
    for tool in ("weston", "Xwayland"):
        if shutil.which(tool) is None:
            raise Skip("%s is not installed (scripts/setup installs it)" % tool)
    log_path = os.path.join(runtime, "weston.log")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    socket = "wayland-ts"
    with open(log_path, "w") as log:
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", "--socket=" + socket,
             "--width=1280", "--height=1024", "--idle-time=0"],
            env=env, stdout=log, stderr=subprocess.STDOUT)

    def display():
        if weston.poll() is not None:
            return "ended"
        with open(log_path) as log:
            m = re.search(r"xserver listening on display (:\d+)", log.read())
        return m.group(1) if m else None

    found = wait_for(display, 15)
    if found in (None, "ended"):
        weston.kill()
        weston.wait()
        with open(log_path) as log:
            tail = log.read()[-800:]
        raise Skip("weston with Xwayland did not start here:\n" + tail)
    # Xwayland starts when its first client connects.
    xenv = dict(env, DISPLAY=found)
    if not wait_for(lambda: subprocess.run(["xdpyinfo"], env=xenv, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL).returncode == 0, 15):
        weston.kill()
        weston.wait()
        raise Skip("Xwayland did not answer on %s under weston" % found)
    return weston, found, socket


def session_env(runtime, display, socket):
    env = dict(os.environ)
    for name in ("QT_QPA_PLATFORM", "QT_SCALE_FACTOR"):
        env.pop(name, None)
    env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, XDG_SESSION_TYPE="wayland",
               DISPLAY=display)
    return env


def window_of(env, pid):
    out = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", "^panel$"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ids = out.stdout.decode().split()
    return ids[0] if ids else None


def pixel(env, image, x, y):
    out = subprocess.run(["convert", image, "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:"],
                         env=env, stdout=subprocess.PIPE, check=True).stdout.decode()
    nums = [int(float(n)) for n in re.findall(r"[\d.]+", out)[:3]]
    return tuple(nums)


def window_state(env, win):
    """The window's _NET_WM_STATE atoms and its client size, as the X server has them."""
    prop = subprocess.run(["xprop", "-id", win, "_NET_WM_STATE"], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode()
    atoms = set(re.findall(r"_NET_WM_STATE_[A-Z_]+", prop))
    info = subprocess.run(["xwininfo", "-id", win], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode()
    size = tuple(int(re.search(name + r":\s+(\d+)", info).group(1)) for name in ("Width", "Height"))
    return atoms, size


MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}


def counts_maximised_starts(program, data, env, starts, settle=2.0):
    """Starts the program `starts` times; returns how many came up maximised
    (both maximised states set, and the window wider than 640 x 480), and
    what the others showed. Each start is given `settle` seconds after its
    window is viewable, then killed."""
    work = tempfile.mkdtemp(prefix="ts-wayland-data-")
    maximised, others = 0, []
    try:
        folder = os.path.join(work, "d")
        shutil.copytree(data, folder)
        for _ in range(starts):
            proc = subprocess.Popen([program, "--data", folder], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                win = wait_for(lambda: proc.poll() is None and window_of(env, proc.pid), 30)
                if not win:
                    others.append("no window")
                    continue
                wait_for(lambda: "IsViewable" in subprocess.run(
                    ["xwininfo", "-id", win], env=env, stdout=subprocess.PIPE,
                    stderr=subprocess.DEVNULL).stdout.decode(), 15)
                time.sleep(settle)
                atoms, size = window_state(env, win)
                if MAXIMISED <= atoms and size[0] > 640 and size[1] > 480:
                    maximised += 1
                else:
                    others.append("%dx%d %s" % (size[0], size[1], " ".join(sorted(atoms)) or "-"))
            finally:
                proc.kill()
                proc.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return maximised, others


def starts_through_xwayland(program, data, env, out):
    work = tempfile.mkdtemp(prefix="ts-wayland-data-")
    try:
        shutil.copytree(data, os.path.join(work, "d"))
        proc = subprocess.Popen([program, "--data", os.path.join(work, "d")], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # Its window is on Xwayland: it runs on the X11 platform, where Qt
            # on its own would take Wayland when its plugin is installed.
            win = wait_for(lambda: proc.poll() is None and window_of(env, proc.pid), 30)
            if not win:
                proc.kill()
                _, err = proc.communicate()
                raise Failure("no main window on Xwayland; exit %s: %s" %
                              (proc.returncode, err.decode(errors="replace")))
            shot = os.path.join(out, "wayland-session.png")
            seen = {}

            def painted():
                info = subprocess.run(["xwininfo", "-id", win], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL).stdout.decode()
                field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
                if "IsViewable" not in info:
                    seen["state"] = "not viewable"
                    return False
                w, h = field("Width"), field("Height")
                # (Xwayland is rootless: its root window cannot be read.)
                grab = subprocess.run(["import", "-window", win, shot], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if grab.returncode != 0:
                    seen["state"] = "no screenshot"
                    return False
                sky = pixel(env, shot, w - 5, 70)
                ground = pixel(env, shot, w - 5, h - 5)
                seen.update(state="%dx%d" % (w, h), sky=sky, ground=ground)
                is_sky = all(abs(a - b) <= 3 for a, b in zip(sky, (128, 128, 191)))
                return is_sky and ground != sky and w > 600 and h > 400
            check(wait_for(painted, 30), "the window shows no sky over terrain (%s): see %s" %
                  (seen, shot))
            # Maximised, as the compositor's window manager has it.
            atoms, size = window_state(env, win)
            check(MAXIMISED <= atoms, "not maximised: %dx%d, _NET_WM_STATE %s" %
                  (size[0], size[1], " ".join(sorted(atoms)) or "empty"))

            # Esc from the X server (XTEST) to the focused window. The
            # compositor's window manager may still be handing the focus
            # round on a busy machine: focus and press again until it ends.
            deadline = time.monotonic() + 20
            while proc.poll() is None and time.monotonic() < deadline:
                try:
                    subprocess.run(["xdotool", "windowactivate", "--sync", win], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=5)
                    subprocess.run(["xdotool", "windowfocus", "--sync", win, "key", "Escape"],
                                   env=env, check=True, timeout=5)
                except subprocess.TimeoutExpired:
                    continue  # the focus went elsewhere meanwhile: ask again
                try:
                    proc.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    pass
            if proc.poll() is None:
                proc.kill()
                raise Failure("still running after Esc")
            check(proc.returncode == 0, "ended with %d after Esc" % proc.returncode)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def refuses_other_platform(program, env, args, extra_env, named):
    run_env = dict(env, **extra_env)
    p = subprocess.run([program] + args, env=run_env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=30)
    err = p.stderr.decode(errors="replace")
    check(p.returncode == 1, "%s: exit %d (negative: a signal), not 1: %s" % (named, p.returncode, err))
    check(named in err and "xcb" in err and "Xwayland" in err,
          "%s: the message does not say what was named and what serves: %s" % (named, err))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--out", default=None)
    ap.add_argument("--count-starts", type=int, default=0, metavar="N",
                    help="only start the program N times and count the maximised starts")
    args = ap.parse_args()
    program = os.path.join(args.build, "terrain-sandbox")
    out = args.out or tempfile.mkdtemp(prefix="ts-wayland-out-")
    os.makedirs(out, exist_ok=True)
    runtime = tempfile.mkdtemp(prefix="ts-wayland-run-")
    os.chmod(runtime, 0o700)
    weston = None
    try:
        weston, display, socket = start_compositor(runtime)
        env = session_env(runtime, display, socket)
        if args.count_starts:
            maximised, others = counts_maximised_starts(program, args.data, env, args.count_starts)
            print("%d of %d starts maximised" % (maximised, args.count_starts))
            for other in others:
                print("  not maximised: " + other)
            return 0 if maximised == args.count_starts else 1
        starts_through_xwayland(program, args.data, env, out)
        refuses_other_platform(program, env, [], {"QT_QPA_PLATFORM": "wayland"},
                               "QT_QPA_PLATFORM=wayland")
        refuses_other_platform(program, env, ["-platform", "wayland"], {}, "-platform wayland")
        # A few more starts, each maximised: a start that told the window
        # manager of a passing un-maximised state just before mapping came up
        # normal one time in ten (--count-starts counts as many as asked).
        maximised, others = counts_maximised_starts(program, args.data, env, QUICK_STARTS,
                                                    settle=1.0)
        check(maximised == QUICK_STARTS, "%d of %d starts maximised: %s" %
              (maximised, QUICK_STARTS, "; ".join(others)))
        print("wayland session: started through Xwayland maximised (%d more starts maximised too), "
              "ended on Esc; other platforms refused" % QUICK_STARTS)
        return 0
    except Skip as s:
        print("SKIPPED: " + str(s))
        return SKIP
    except Failure as f:
        print("FAILED: " + str(f))
        return 1
    finally:
        if weston is not None:
            weston.terminate()
            try:
                weston.wait(timeout=10)
            except subprocess.TimeoutExpired:
                weston.kill()
                weston.wait()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
