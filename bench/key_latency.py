#!/usr/bin/env python3
"""Presses keys in the program's window through XTEST and measures, for each,
the time from the press to the first presented frame that shows it, from the
log of bench/swapcount/frame_probe.cpp. Run by bench/key_latency.

A frame shows the press when most of its pieces (hashes of parts of rows)
differ from those of the last frame presented before the press (rows of sky do not): the key turns
the camera by a degree (q and e in turn), which moves the whole picture,
while the scene's own motion (flames) changes few."""

import argparse
import ctypes
import random
import statistics
import sys
import time


PIECES = 9 * 32  # the probe's rows times their pieces


def frames(log):
    with open(log) as f:
        for line in f:
            parts = line.split()
            # A line the probe is still writing is left for the next look.
            if not line.endswith("\n") or len(parts) != 1 + PIECES:
                continue
            yield float(parts[0]), parts[1:]


def last_before(log, t):
    before = None
    for when, pieces in frames(log):
        if when > t:
            break
        before = pieces
    return before


def first_showing(log, t, before, share):
    for when, pieces in frames(log):
        if when <= t or len(pieces) != len(before):
            continue
        changed = sum(a != b for a, b in zip(pieces, before)) / len(pieces)
        if changed >= share:
            return when
    return None


def frames_between(log, t_from, t_to):
    """Frames presented after t_from and before t_to."""
    return sum(1 for when, _ in frames(log) if t_from < when < t_to)


def noise(log, t_from, t_to):
    """The largest share of pieces changed between two frames in a window
    without a press."""
    worst, previous = 0.0, None
    for when, pieces in frames(log):
        if t_from < when < t_to and previous is not None and len(pieces) == len(previous):
            worst = max(worst, sum(a != b for a, b in zip(pieces, previous)) / len(pieces))
        previous = pieces
    return worst


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--presses", type=int, default=20)
    ap.add_argument("--gap", type=float, nargs=2, default=[0.3, 0.7],
                    help="seconds between presses, drawn uniformly")
    ap.add_argument("--share", type=float, default=0.3)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()

    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("key_latency: no X display")
    codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(k)) for k in (b"q", b"e")]

    rng = random.Random(args.seed)
    began = time.monotonic()
    latencies, misses, late = [], 0, []
    quiet_from = time.monotonic()
    worst_noise = 0.0
    for i in range(args.presses):
        time.sleep(rng.uniform(*args.gap))
        worst_noise = max(worst_noise, noise(args.log, quiet_from, time.monotonic()))
        code = codes[i % 2]
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x11.XSync(display, 0)
        pressed = time.monotonic()
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XSync(display, 0)
        before = last_before(args.log, pressed)
        shown = None
        deadline = pressed + 5
        while shown is None and time.monotonic() < deadline:
            time.sleep(0.005)
            if before is not None:
                shown = first_showing(args.log, pressed, before, args.share)
        if shown is None:
            misses += 1
        else:
            latencies.append(1000 * (shown - pressed))
            late.append(frames_between(args.log, pressed, shown))
        # The next quiet window starts once this press is on screen.
        quiet_from = (shown if shown is not None else time.monotonic()) + 0.05
    if not latencies:
        sys.exit("key_latency: no press was seen on screen")
    latencies.sort()
    times = [when for when, _ in frames(args.log) if when > began]
    gaps = [1000 * (b - a) for a, b in zip(times, times[1:])]
    print("%.1f %.1f %.1f %d %.2f %.1f %.2f" % (statistics.median(latencies), latencies[0], latencies[-1],
                                                misses, worst_noise, statistics.median(gaps),
                                                statistics.mean(late)))
    print("  each press (ms): " + " ".join("%.0f" % l for l in latencies), file=sys.stderr)


if __name__ == "__main__":
    main()
