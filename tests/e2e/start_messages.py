#!/usr/bin/python3
"""The messages of a start that goes wrong, as a screen reader reads them.

Starts the program from the build on a virtual X server of its own (Xvfb,
jwm, an accessibility bus) once for each case below, reads the message box
through AT-SPI, checks its text exactly, presses its OK button as a screen
reader user does, and checks what the program does next.

Usage: dbus-run-session start_messages.py --build BUILD_DIR --data DATA_DIR
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from installed_session import Accessibility, Desktop, Failure, check, wait_for  # noqa: E402

ELLIPSIS = "\u2026"
SHOWN = 60  # characters of a name a message quotes


def shown_name(path):
    """A long ASCII path as a message quotes it: cut from the middle, its last
    component kept whole with its slash."""
    if len(path) <= SHOWN:
        return path
    tail = path[path.rfind("/"):]
    check(len(tail) <= SHOWN, "the case's last component is to fit")
    return path[:SHOWN - len(tail)] + ELLIPSIS + tail


def deep(work, name):
    """A folder more than 60 characters deep, for the case `name`."""
    folder = os.path.join(work, name, "a-folder-with-a-rather-long-name", "and-another-below-it")
    os.makedirs(folder)
    return folder


def splash_without_picture(work, source):
    data = os.path.join(deep(work, "splash"), "data")
    shutil.copytree(source, data, symlinks=True)
    # Gone, but its name still taken: a missing file is copied again from the
    # bundled data, a dangling link is the user's.
    picture = os.path.join(data, "texturi", "bmpgruz.bmp")
    os.remove(picture)
    os.symlink("bmpgruz-gone.bmp", picture)
    text = ('"texturi/bmpgruz.bmp": cannot be opened: No such file or directory\n'
            "(looked for in the folder %s)" % data)
    return data, text, "goes on"


def folder_is_a_file(work, source):
    data = os.path.join(deep(work, "file"), "my-field-folder")
    open(data, "w").close()
    return data, '"%s": cannot be made: Not a directory' % shown_name(data), "ends"


def record_is_a_folder(work, source):
    data = os.path.join(deep(work, "record"), "data")
    record = os.path.join(data, ".terrain-sandbox-bundled")
    os.makedirs(record)
    return data, '"%s": cannot be replaced: Is a directory' % shown_name(record), "ends"


CASES = [splash_without_picture, folder_is_a_file, record_is_a_folder]


def run_case(case, build, source, desktop, work):
    data, text, then = case(work, source)
    env = dict(desktop.env)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    program = desktop.spawn([os.path.join(build, "terrain-sandbox"), "--data", data], env=env)
    a11y = Accessibility(program.pid)
    try:
        shown = wait_for("a message", a11y.message, 60, 0.05)
        check(shown == ("alert", "terrain-sandbox", [text]),
              "the message reads %r, not %r" % (shown, ("alert", "terrain-sandbox", [text])))
        a11y.press_ok()
        if then == "ends":
            wait_for("the program to end", lambda: program.poll() is not None, 10, 0.05)
            check(program.returncode == 1, "the program ended with %d, not 1" % program.returncode)
        else:
            wait_for("the message to close", lambda: not a11y.message(), 10, 0.05)
            wait_for("the main window", lambda: "panel" in [
                a11y.app().getChildAtIndex(i).name for i in range(a11y.app().childCount)], 60, 0.1)
            check(program.poll() is None, "the program ended")
        print("%s: %r, then %s" % (case.__name__, shown[2][0], then), flush=True)
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait(10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="ts-start-messages-")
    desktop = Desktop(work)
    failed = 0
    try:
        desktop.start()
        for case in CASES:
            try:
                run_case(case, os.path.abspath(args.build), os.path.abspath(args.data), desktop, work)
            except Failure as e:
                failed += 1
                print("%s: FAILED: %s" % (case.__name__, e), flush=True)
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
