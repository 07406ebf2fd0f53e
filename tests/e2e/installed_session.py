#!/usr/bin/python3
"""One whole session with the installed program, driven as a user drives it.

Installs the build into the ~/.local of a fresh home folder (a user's own
install: the bundled data and the user's folder both under
~/.local/share), starts the program from its desktop entry's Exec line on a virtual X server of
its own (Xvfb, the jwm window manager, an accessibility bus), and works with
real X input (XTEST, through xdotool): keys as typed, clicks where the
controls are on the screen. Every step checks what a user would see: a
caption (read as a screen reader reads it, through AT-SPI), a window, a file
in the user's folder, or the pixels of a screenshot changing where they
should. The screenshots stay in the output folder.

Usage: installed_session.py --build BUILD_DIR --out OUTPUT_DIR
"""

import argparse
import hashlib
import math
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STEPS_PASSED = []


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(what, predicate, timeout=30.0, interval=0.1):
    """Polls `predicate` until it returns a true value; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = predicate()
        except Failure:
            last = None
        if last:
            return last
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def run(args, env=None, timeout=60, check_rc=True):
    p = subprocess.run(args, env=env, timeout=timeout, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    if check_rc and p.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), p.returncode,
                                               p.stderr.decode(errors="replace").strip()))
    return p.stdout.decode(errors="replace")


def tree_state(folder):
    """Every file under `folder` with its hash, size, mode and modification time."""
    state = {}
    for base, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            st = os.stat(path)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            state[os.path.relpath(path, folder)] = (digest, st.st_size, st.st_mode, st.st_mtime_ns)
    return state


# --------------------------------------------------------------------------
# Pictures

class Shot:
    """A screenshot of one window: width, height and RGB rows."""

    def __init__(self, path):
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE,
                             check=True).stdout
        # P6 header: magic, width, height, maximum (comments between them),
        # then one white-space byte.
        fields, i = [], 0
        while len(fields) < 4:
            while ppm[i:i + 1].isspace() or ppm[i:i + 1] == b"#":
                if ppm[i:i + 1] == b"#":
                    i = ppm.index(b"\n", i)
                i += 1
            j = i
            while not ppm[j:j + 1].isspace():
                j += 1
            fields.append(ppm[i:j])
            i = j
        check(fields[0] == b"P6" and fields[3] == b"255", "unexpected picture format")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[i + 1:]
        self.path = path

    def pixel(self, x, y):
        k = 3 * (y * self.width + x)
        return self.data[k], self.data[k + 1], self.data[k + 2]

    def box(self, x0, y0, x1, y1, step=2):
        x0, x1 = max(0, int(x0)), min(self.width, int(x1))
        y0, y1 = max(0, int(y0)), min(self.height, int(y1))
        for y in range(y0, y1, step):
            for x in range(x0, x1, step):
                yield x, y, self.pixel(x, y)


SKY = (128, 128, 191)  # the clear colour (0.5, 0.5, 0.75)


def sky_fraction(shot, box):
    n = sky = 0
    for _, _, p in shot.box(*box):
        n += 1
        sky += all(abs(p[k] - SKY[k]) <= 3 for k in range(3))
    return sky / max(1, n)


def sky_mask(shot, box):
    return [all(abs(p[k] - SKY[k]) <= 3 for k in range(3)) for _, _, p in shot.box(*box)]


def changed_fraction(a, b, box, threshold=24):
    n = changed = 0
    for (x, y, p) in a.box(*box):
        q = b.pixel(x, y)
        n += 1
        changed += sum(abs(p[k] - q[k]) for k in range(3)) > threshold
    return changed / max(1, n)


def bluer_fraction(before, after, box, by=20):
    """Share of the box whose blue rose over its green and red by `by` or more."""
    n = bluer = 0
    for (x, y, p) in before.box(*box):
        q = after.pixel(x, y)
        n += 1
        bluer += (q[2] - max(q[0], q[1])) - (p[2] - max(p[0], p[1])) >= by
    return bluer / max(1, n)


def red_pixels(shot, box):
    """The frame's border is the only strong orange-red in an empty field."""
    return [(x, y) for x, y, p in shot.box(*box) if p[0] > p[1] + 45 and p[0] > p[2] + 45]


class View:
    """Where a point of the world shows in the window: the program's fixed
    frustum (-0.5..0.5 by -0.3..0.3 at distance 1) over the whole client area,
    the camera in tenths and the yaw in degrees."""

    def __init__(self, width, height):
        self.width, self.height = width, height

    def project(self, cam, yaw, x, y, z):
        cx, cy, cz = cam
        ex, ey, ez = x - cx / 10.0, y + cy / 10.0, z - cz / 10.0
        t = math.radians(yaw)
        rx = ex * math.cos(t) + ez * math.sin(t)
        rz = -ex * math.sin(t) + ez * math.cos(t)
        if rz >= -0.05:
            return None
        nx, ny = rx / -rz / 0.5, ey / -rz / 0.3
        return (nx + 1) / 2 * self.width, (1 - ny) / 2 * self.height

    def bounds(self, cam, yaw, points, margin=4):
        pts = [self.project(cam, yaw, *p) for p in points]
        pts = [p for p in pts if p is not None]
        check(pts, "the region is behind the camera")
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return (min(xs) - margin, min(ys) - margin, max(xs) + margin, max(ys) + margin)


# --------------------------------------------------------------------------
# The desktop: X server, window manager, accessibility bus

class Desktop:
    def __init__(self, work):
        self.work = work
        self.procs = []
        self.env = dict(os.environ)

    def start(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            check(time.monotonic() < deadline and xvfb.poll() is None, "Xvfb did not start")
            number += os.read(read, 16)
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                     "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
            self.env.pop(name, None)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        check(self.env.get("DBUS_SESSION_BUS_ADDRESS"), "no session bus (run under dbus-run-session)")
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.spawn(["jwm"])
        wait_for("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                 run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, check_rc=False))

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, env=kw.pop("env", self.env), stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.procs.append(p)
        return p

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def xdotool(self, *args):
        return run(["xdotool"] + [str(a) for a in args], env=self.env)


class Accessibility:
    """The program's controls as a screen reader sees them."""

    def __init__(self, pid):
        import pyatspi  # here: the bus address must be in the environment first
        self.atspi = pyatspi
        self.pid = pid

    def app(self):
        for app in self.atspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.pid:
                return app
        raise Failure("the program is not on the accessibility bus")

    def all(self, role=None):
        found = []

        def walk(acc, depth):
            if acc is None or depth > 12:
                return
            if role is None or acc.getRoleName() == role:
                found.append(acc)
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1)
        walk(self.app(), 0)
        return found

    def names(self, role=None, showing=True):
        return [a.name for a in self.all(role) if not showing or self.showing(a)]

    def showing(self, acc):
        return acc.getState().contains(self.atspi.STATE_SHOWING)

    def find(self, name, role=None):
        for acc in self.all(role):
            if acc.name == name and self.showing(acc):
                return acc
        raise Failure("no control %r (%s) on the screen" % (name, role))

    def centre(self, acc):
        e = acc.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        check(e.width > 0 and e.height > 0, "control %r has no size" % acc.name)
        return e.x + e.width // 2, e.y + e.height // 2

    def status_line(self):
        for name in self.names("label"):
            if name.startswith("px="):
                return name
        return None

    def all_under(self, acc, depth=0):
        found = []
        if acc is None or depth > 8:
            return found
        found.append(acc)
        for i in range(acc.childCount):
            found += self.all_under(acc.getChildAtIndex(i), depth + 1)
        return found

    def message(self):
        """The shown message box as a screen reader reads it: its role, its
        title and the texts of its labels; None when none is shown. Raises
        Failure (the waits try again) when the tree changed under the walk."""
        try:
            for role in ("alert", "dialog"):
                for box in self.all(role):
                    if not self.showing(box):
                        continue
                    texts = [a.name for a in self.all_under(box) if a.getRoleName() == "label" and a.name]
                    return box.getRoleName(), box.name, texts
            return None
        except Failure:
            raise
        except Exception as e:  # an object gone while it was read
            raise Failure(str(e))

    def press_ok(self):
        """Presses the shown message box's OK button, as a screen reader does."""
        for box in self.all("alert") + self.all("dialog"):
            for acc in self.all_under(box):
                if acc.getRoleName() == "push button" and acc.name == "OK":
                    acc.queryAction().doAction(0)
                    return
        raise Failure("no OK button")


# --------------------------------------------------------------------------
# The session

class Session:
    def __init__(self, build, out):
        self.build, self.out = build, out
        self.work = tempfile.mkdtemp(prefix="ts-e2e-")
        self.home = os.path.join(self.work, "home")
        self.prefix = os.path.join(self.home, ".local")
        self.folder = os.path.join(self.home, ".local", "share", "terrain-sandbox")
        self.desktop = Desktop(self.work)
        self.program = None
        self.shots = 0

    # ---- helpers

    def step(self, name):
        print("== " + name, flush=True)
        STEPS_PASSED.append(name)

    def shoot(self, name, again=False):
        """A screenshot of the main window; `again` replaces the last one."""
        shot = Shot(self.shoot_window(self.window, name, again))
        check((shot.width, shot.height) == (self.view.width, self.view.height),
              "the window changed its size")
        return shot

    def stable_shot(self, name, box=None, timeout=30):
        """A screenshot once the picture has stopped changing in `box` (by
        default all below the panels, whose frame counter changes)."""
        box = box or (0, 110, self.view.width, self.view.height)
        previous = self.shoot(name)
        deadline = time.monotonic() + timeout
        while True:
            time.sleep(0.15)
            shot = self.shoot(name, again=True)
            if changed_fraction(previous, shot, box, threshold=6) < 0.002:
                return shot
            check(time.monotonic() < deadline, "the picture %s does not settle" % name)
            previous = shot

    def see(self, name, what, predicate, timeout=30):
        """Screenshots until `predicate` holds for one (it returns true or a
        text saying what it saw instead); fails with that text after `timeout`."""
        deadline = time.monotonic() + timeout
        again = False
        while True:
            shot = self.shoot(name, again)
            again = True
            seen = predicate(shot)
            if seen is True:
                return shot
            if time.monotonic() > deadline:
                raise Failure("%s (%s)" % (what, seen))
            time.sleep(0.2)

    def focus_main(self):
        self.desktop.xdotool("windowactivate", "--sync", self.window)
        wait_for("the main window to have the focus",
                 lambda: self.desktop.xdotool("getactivewindow").strip() == self.window, 10)

    def keys(self, *names, repeat=1):
        self.focus_main()
        sequence = [n for n in names for _ in range(repeat)]
        for i in range(0, len(sequence), 40):
            self.desktop.xdotool("key", "--delay", "8", *sequence[i:i + 40])

    def panel_caption(self, text):
        wait_for('the status panel to read "%s"' % text,
                 lambda: text in self.a11y.names("filler"), 20)

    def expect_status(self, text):
        wait_for('the status line to read "%s"' % text,
                 lambda: self.a11y.status_line() == text, 20)

    def move(self, dx_cells, dz_cells):
        """Flies by whole steps of CamStep 2 (a fifth of a cell) at yaw 0."""
        keys = []
        steps_x, steps_z = round(dx_cells * 5), round(dz_cells * 5)
        keys += ["d" if steps_x > 0 else "a"] * abs(steps_x)
        keys += ["s" if steps_z > 0 else "w"] * abs(steps_z)
        if keys:
            self.keys(*keys)
        self.cam = (self.cam[0] + steps_x * 2, self.cam[1], self.cam[2] + steps_z * 2)
        self.expect_status(status_text(self.cam))

    def click(self, x, y, button=1):
        self.desktop.xdotool("mousemove", "--sync", x, y)
        self.desktop.xdotool("click", button)

    def windows(self, title=None):
        """The program's top-level windows on the screen; with `title`, those
        whose title matches. A window's own native children lie deeper than
        the window manager's frame around it (root, frame, window)."""
        args = ["xdotool", "search", "--all", "--onlyvisible", "--maxdepth", "2",
                "--pid", str(self.program.pid)]
        if title is not None:
            args += ["--name", title]
        return run(args, env=self.desktop.env, check_rc=False).split()

    def close_window(self, title):
        """Closes a window as a user does, with the window manager's Alt+F4."""
        window = wait_for("the window " + title, lambda: self.windows(title), 20)[0]
        self.desktop.xdotool("windowactivate", "--sync", window)
        self.desktop.xdotool("key", "alt+F4")
        wait_for("the window %s to close" % title, lambda: not self.windows(title), 20)

    # ---- the session

    def install(self):
        self.step("install into ~/.local of a fresh home")
        run(["cmake", "--install", self.build, "--prefix", self.prefix], timeout=120)
        for rel in ("bin/terrain-sandbox", "share/applications/terrain-sandbox.desktop",
                    "share/icons/hicolor/48x48/apps/terrain-sandbox.png",
                    "share/icons/hicolor/256x256/apps/terrain-sandbox.png",
                    "share/icons/hicolor/scalable/apps/terrain-sandbox.svg",
                    "share/metainfo/org.terrain_sandbox.terrain_sandbox.metainfo.xml",
                    "share/man/man6/terrain-sandbox.6.gz",
                    "share/games/terrain-sandbox/spisokobjektov.txt",
                    "share/games/terrain-sandbox/texturi/ramka1.bmp"):
            check(os.path.isfile(os.path.join(self.prefix, rel)), rel + " is not installed")
        for name in ("qw", "README.md"):
            check(not os.path.exists(os.path.join(self.prefix, "share/games/terrain-sandbox", name)),
                  name + " must not be bundled")
        self.bundled = os.path.join(self.prefix, "share", "games", "terrain-sandbox")
        check(not os.path.exists(self.folder), "the install made the user's folder")
        self.bundled_before = tree_state(self.bundled)
        if shutil.which("desktop-file-validate"):
            run(["desktop-file-validate",
                 os.path.join(self.prefix, "share/applications/terrain-sandbox.desktop")])

    def launch(self):
        """Starts the desktop entry's command as the user's desktop would."""
        entry = {}
        with open(os.path.join(self.prefix, "share/applications/terrain-sandbox.desktop")) as f:
            for line in f:
                if "=" in line and not line.startswith("#"):
                    k, v = line.rstrip("\n").split("=", 1)
                    entry.setdefault(k, v)
        check(entry.get("Icon") == "terrain-sandbox" and entry.get("Type") == "Application",
              "desktop entry: %r" % entry)
        args = [a for a in shlex.split(entry["Exec"]) if not (len(a) == 2 and a[0] == "%")]
        env = dict(self.desktop.env)
        env["HOME"] = self.home
        env["PATH"] = os.path.join(self.prefix, "bin") + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        exe = shutil.which(args[0], path=env["PATH"])
        check(exe == os.path.join(self.prefix, "bin", "terrain-sandbox"),
              "Exec runs %s, not the installed program" % exe)
        self.log = open(os.path.join(self.out, "program.log"), "ab")
        self.program = self.desktop.spawn([exe] + args[1:], env=env, cwd=self.home,
                                          stdout=self.log, stderr=subprocess.STDOUT)
        self.window = wait_for('the main window "panel"', lambda: self.windows("^panel$"), 60)[0]

    def start(self):
        self.step("start from the desktop entry with a fresh home folder")
        self.desktop.start()
        self.launch()
        self.a11y = Accessibility(self.program.pid)
        wait_for("the frame counter to count frames",
                 lambda: any(n.startswith("реал. FPS=") and int(n.split("=")[1]) > 0
                             for n in self.a11y.names("label")), 30)
        check(self.windows() == [self.window], "other windows are open: %r" % self.windows())
        self.view = View(*self.geometry(self.window)[2:])
        check(self.view.width > 1000 and self.view.height > 800, "the main window is not maximised")
        # The user's folder: made and filled with a copy of the bundled data.
        check(os.path.isdir(self.folder), "no folder " + self.folder)
        for rel in self.bundled_before:
            check(os.path.isfile(os.path.join(self.folder, rel)), rel + " was not copied")
        check(not os.path.exists(os.path.join(self.folder, "qw")), "a field before any save")
        self.cam, self.yaw = (300, -10, 300), 0
        shot = self.stable_shot("start")
        check(sky_fraction(shot, (self.view.width - 200, 100, self.view.width, 300)) > 0.99,
              "no sky at the top right")
        colours = {p for _, _, p in shot.box(0, self.view.height * 3 // 4, self.view.width,
                                              self.view.height, 6)}
        check(len(colours) > 100, "the terrain is not textured (%d colours)" % len(colours))
        self.last = shot

    def fly_and_turn(self):
        self.step("fly with W")
        before = self.last
        self.keys("w", repeat=7)  # 1.4 cells: not a whole cell, so the ground's pattern moves
        self.cam = (300, -10, 286)
        self.panel_caption("87")
        self.expect_status("px= 3.0000000 py=-1.0000000 pz= 2.8600000")
        flown = self.stable_shot("flown")
        ground = (0, self.view.height * 0.55, self.view.width, self.view.height)
        check(changed_fraction(before, flown, ground) > 0.15, "the ground did not move")

        self.step("turn with Q")
        frame = [(21.5, 0.1, 1.5)]
        red = red_pixels(flown, (0, self.view.height * 0.4, self.view.width, self.view.height * 0.6))
        check(len(red) > 5, "the selection frame is not seen far ahead")
        x0 = sum(p[0] for p in red) / len(red)
        expected0 = self.view.project(self.cam, 0, *frame[0])[0]
        check(abs(x0 - expected0) < 40, "the frame is at x %d, expected %d" % (x0, expected0))
        self.keys("q", repeat=4)
        self.panel_caption("81")
        self.expect_status("px= 3.0000000 py=-1.0000000 pz= 2.8600000")  # turning does not move
        turned = self.stable_shot("turned")
        red = red_pixels(turned, (0, self.view.height * 0.4, self.view.width, self.view.height * 0.6))
        check(len(red) > 5, "the frame left the view")
        x1 = sum(p[0] for p in red) / len(red)
        expected1 = self.view.project(self.cam, 4, *frame[0])[0]
        check(x1 < x0 - 20 and abs(x1 - expected1) < 40,
              "turning right moved the frame from x %d to %d, expected %d" % (x0, x1, expected1))
        self.keys("e", repeat=4)  # and back
        self.panel_caption("69")
        self.see("turned-back", "turning back did not restore the view",
                 lambda shot: changed_fraction(flown, shot, ground) < 0.02 or
                 "%.3f changed" % changed_fraction(flown, shot, ground))

    def frame_and_ground(self):
        self.step("move the frame in front of the camera and raise the ground with keypad +")
        self.keys("Up", repeat=20)
        self.keys("Left", repeat=9)
        self.panel_caption("37")
        self.frame = (29, 20, 3)  # nodes 29..32 x 20..23
        moved = self.stable_shot("frame-moved")
        fx, fz, n = self.frame
        centre = self.view.project(self.cam, 0, fx + n / 2, 0.1, fz + n / 2)
        red = red_pixels(moved, (0, self.view.height * 0.5, self.view.width, self.view.height))
        check(len(red) > 500, "the frame is not seen in front (%d pixels)" % len(red))
        rx = sum(p[0] for p in red) / len(red)
        ry = sum(p[1] for p in red) / len(red)
        check(abs(rx - centre[0]) < 60 and abs(ry - centre[1]) < 60,
              "the frame is at (%d, %d), expected (%d, %d)" % (rx, ry, centre[0], centre[1]))

        self.keys("KP_Add", repeat=20)  # two units: above the eye
        self.panel_caption("107")
        raised = self.stable_shot("ground-raised")
        # Above the horizon, where only sky was, the raised ground now stands.
        top = self.view.project(self.cam, 0, fx + n / 2, 2.0, fz + n)
        self.hill_box = (centre[0] - 60, top[1] + 6, centre[0] + 60, self.view.height * 0.5 - 4)
        check(sky_fraction(moved, self.hill_box) > 0.98, "the sky was not clear above the frame")
        check(sky_fraction(raised, self.hill_box) < 0.5, "the raised ground is not seen")
        self.raised = raised

    def water(self):
        self.step("pour water with 9")
        self.keys("9", repeat=3)
        self.panel_caption("57")
        fx, fz, n = self.frame
        self.water_box = self.view.bounds(self.cam, 0, [(fx - 3, 0, fz - 3), (fx + n + 3, 0, fz - 3),
                                                        (fx - 3, 0, fz + n + 3), (fx + n + 3, 0, fz + n + 3),
                                                        (fx + n / 2, 2.0, fz + n)])
        self.see("water", "no water seen around the frame",
                 lambda shot: bluer_fraction(self.raised, shot, self.water_box) > 0.05 or
                 "%.3f of the region bluer" % bluer_fraction(self.raised, shot, self.water_box))

    def objects(self):
        self.step("put objects with 1 to 5")
        v1 = self.cam
        # A clear stretch of the field to the right, away from the water: the
        # row of cells z = 37 from x = 50, seen from 12 cells behind it.
        self.move(24, 20)
        view_cam = self.cam
        time.sleep(0.5)  # a few frames from here (the water far off may still move)
        before = self.shoot("objects-before")
        self.move(-4, -12)
        cells = []
        for k in range(1, 6):
            if k > 1:
                self.move(2, 0)
            self.keys(str(k))
            self.panel_caption(str(48 + k))
            cells.append((round(self.cam[0] / 10), round(self.cam[2] / 10)))
        self.move(-4, 12)
        check(self.cam == view_cam, "not back where the objects were looked at from")
        boxes = [self.view.bounds(self.cam, 0, [(x + dx, y, z + dz) for dx in (-0.8, 0.8)
                                                for dz in (-0.8, 0.8) for y in (0.3, 1.6)], margin=0)
                 for x, z in cells]

        def every_object_seen(shot):
            for k, ((x, z), box) in enumerate(zip(cells, boxes), 1):
                share = changed_fraction(before, shot, box)
                if share < 0.15:
                    return "object %d on cell (%d, %d): %.2f of its place changed" % (k, x, z, share)
            return True
        self.see("objects-after", "an object is not seen", every_object_seen)
        self.move((v1[0] - self.cam[0]) / 10, (v1[2] - self.cam[2]) / 10)

    def help_window(self):
        self.step('open "справка" from the popup menu')
        w, h = self.view.width, self.view.height
        ox, oy = self.client_origin()
        shown = set(self.windows())
        self.click(ox + w * 3 // 4, oy + h * 3 // 4, button=3)
        # The popup menu is a window of its own; its items, top to bottom:
        # "поставить обьект на поле", two empty ones, "вращать поле", two
        # empty ones, "справка", all of one height. A click on the last one.
        popup = wait_for("the popup menu", lambda: [x for x in self.windows() if x not in shown], 20)[0]
        x, y, pw, ph = self.geometry(popup)
        self.click(x + pw // 3, y + ph - ph // 14)
        help_window = wait_for("the help window", lambda: self.windows("^FormInformation$"), 20)
        check(help_window, "no help window")
        text = wait_for("the help text with the keys", self.help_text, 20)
        check("panel3-убрать всю воду" in text, "the help text is incomplete: %r" % text)
        self.shoot_window(help_window[0], "help")
        self.close_window("^FormInformation$")

    def help_text(self):
        for acc in self.a11y.all("text"):
            if self.a11y.showing(acc):
                t = acc.queryText()
                s = t.getText(0, t.characterCount)
                if "w a s d" in s:
                    return s
        return None

    def shoot_window(self, window, name, again=False):
        """Saves a screenshot of `window` as the next numbered picture (or in
        place of the last one) and returns its path."""
        if not again:
            self.shots += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.shots, name))
        xwd = subprocess.run(["xwd", "-silent", "-id", window], env=self.desktop.env,
                             stdout=subprocess.PIPE, check=True, timeout=30).stdout
        subprocess.run(["convert", "xwd:-", "png:" + path], input=xwd, check=True, timeout=30)
        return path

    def geometry(self, window):
        """The window's client area on the screen: x, y, width, height."""
        info = run(["xwininfo", "-id", window], env=self.desktop.env)
        values = {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in info.splitlines() if ":" in l)}
        return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                              "Width", "Height"))

    def client_origin(self):
        return self.geometry(self.window)[:2]

    def save(self):
        self.step('open the file window from "меню" and save with "сохранить"')
        self.click(*self.a11y.centre(self.a11y.find("меню", "label")))
        menu = wait_for("the file window", lambda: self.windows("^FormMenu$"), 20)
        self.click(*self.a11y.centre(self.a11y.find("сохранить", "push button")))
        qw = os.path.join(self.folder, "qw")
        wait_for("the field in the user's folder",
                 lambda: os.path.isfile(qw) and os.path.getsize(qw) == 1600040, 20)
        wait_for('the progress to read "199"', lambda: "199" in self.a11y.names("label"), 20)
        self.shoot_window(menu[0], "file-window")
        with open(qw, "rb") as f:
            self.saved_field = hashlib.sha256(f.read()).hexdigest()
        self.close_window("^FormMenu$")
        self.saved = self.stable_shot("saved", box=self.hill_box)
        check(sky_fraction(self.saved, self.hill_box) < 0.5, "the hill is not in view when saved")

    def change_and_load(self):
        self.step("change the ground")
        self.keys("KP_Subtract", repeat=40)  # the hill becomes a pit
        self.panel_caption("109")
        self.see("ground-changed", "the hill is still there",
                 lambda shot: sky_fraction(shot, self.hill_box) > 0.95 or
                 "%.2f of its place is sky" % sky_fraction(shot, self.hill_box))

        self.step("load with [ and see the saved field back")
        self.keys("bracketleft")
        self.panel_caption("219")
        saved_mask = sky_mask(self.saved, self.hill_box)

        def as_saved(shot):
            same = sum(x == y for x, y in zip(saved_mask, sky_mask(shot, self.hill_box))) / len(saved_mask)
            return same > 0.97 or "%.3f of the hill's outline alike" % same
        loaded = self.see("loaded", "the loaded hill differs from the saved one", as_saved)
        with open(os.path.join(self.folder, "qw"), "rb") as f:
            check(hashlib.sha256(f.read()).hexdigest() == self.saved_field, "loading changed the file")
        self.loaded = loaded

    def clear_water(self):
        self.step("clear the water with Panel3")
        self.click(*self.a11y.centre(self.a11y.find("Panel3", "filler")))
        with_water = changed_fraction(self.raised, self.loaded, self.water_box)
        check(with_water > 0.05, "there was no water to clear (%.3f)" % with_water)

        def dry(shot):
            # The same ground, the same view as before the water was poured.
            without = changed_fraction(self.raised, shot, self.water_box)
            return without < 0.03 or "%.3f changed, %.3f with water" % (without, with_water)
        self.see("water-cleared", "water is still seen after the click", dry)

    def end_with_escape(self):
        self.keys("Escape")
        try:
            code = self.program.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("the program still runs after Esc")
        check(code == 0, "the program ended with %d" % code)

    def quit(self):
        self.step("quit with Esc")
        self.end_with_escape()
        check(not self.windows(), "windows stayed open")

    def after(self):
        self.step("the bundled files are as installed; the field is in the user's folder")
        check(tree_state(self.bundled) == self.bundled_before, "the bundled files changed")
        check(os.path.getsize(os.path.join(self.folder, "qw")) == 1600040, "no field saved")

    def reinstall(self):
        self.step("edit the object list, install again, start: the field and the edit are kept")
        own = os.path.join(self.folder, "spisokobjektov.txt")
        with open(own, "ab") as f:
            f.write(b"a line of the user's own after the list\n")
        kept = tree_state(self.folder)
        run(["cmake", "--install", self.build, "--prefix", self.prefix], timeout=120)
        check(tree_state(self.bundled) == self.bundled_before, "the reinstall changed the bundle")
        self.launch()
        self.end_with_escape()
        now = tree_state(self.folder)
        for rel in ("qw", "spisokobjektov.txt"):
            check(now.get(rel, (None,))[0] == kept[rel][0], rel + " changed after the reinstall")
        check(tree_state(self.bundled) == self.bundled_before, "the bundled files changed")

    def run_all(self):
        try:
            self.install()
            self.start()
            self.fly_and_turn()
            self.frame_and_ground()
            self.water()
            self.objects()
            self.help_window()
            self.save()
            self.change_and_load()
            self.clear_water()
            self.quit()
            self.after()
            self.reinstall()
        finally:
            if self.program is not None and self.program.poll() is None:
                try:
                    self.shoot("at-failure")
                except Exception:
                    pass
            self.desktop.stop()
            shutil.rmtree(self.work, ignore_errors=True)


def status_text(cam):
    """The status line for a camera in tenths: each value's mantissa, 15
    significant digits cut to 10 characters, the exponent left out."""
    def number(v):
        s = "%.14E" % v
        sign = "-" if s.startswith("-") else " "
        return (sign + s.lstrip("-"))[:10]
    return "px=%s py=%s pz=%s" % (number(cam[0]), number(cam[1]), number(cam[2]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    session = Session(os.path.abspath(args.build), os.path.abspath(args.out))
    try:
        session.run_all()
    except Failure as e:
        print("FAILED at step %r: %s" % (STEPS_PASSED[-1] if STEPS_PASSED else "-", e), flush=True)
        print("screenshots and the program's output: " + args.out)
        print("%d passed, 1 failed" % (len(STEPS_PASSED) - 1))
        return 1
    print("screenshots: " + args.out)
    print("%d passed, 0 failed" % len(STEPS_PASSED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
