#!/usr/bin/python3
"""Reads the running program's accessibility tree over AT-SPI and checks what a screen reader gets.

    atspi_tree_check.py PID

PID is the program's process: the script gives up as soon as it is gone. Run it through
atspi_tree_xvfb.sh, which starts the buses, the X server and the program. Exits 0 when every check
passes, 1 otherwise.
"""

import os
import sys
import time

try:
    import pyatspi
    from gi.repository import Atspi
except ImportError as error:
    sys.exit(f"FAIL: {error}; Debian's python3-pyatspi provides it for /usr/bin/python3")

APP_NAME = "tintovo"
WINDOW_NAME = "Tintovo 3.0 by Quarnel"

# Accessible name -> role. Qt 6.4 maps EditableText to ROLE_TEXT and Graphic to ROLE_IMAGE.
# Each label shares its name with the control it stands for, so roles tell them apart.
EXPECTED = [
    (WINDOW_NAME, pyatspi.ROLE_FRAME),
    ("RGB:", pyatspi.ROLE_TEXT),
    ("HTML:", pyatspi.ROLE_TEXT),
    ("Long:", pyatspi.ROLE_TEXT),
    ("Red:", pyatspi.ROLE_SCROLL_BAR),
    ("Green:", pyatspi.ROLE_SCROLL_BAR),
    ("Blue:", pyatspi.ROLE_SCROLL_BAR),
    ("Current colour", pyatspi.ROLE_IMAGE),
    ("Shades of the current colour; click one to pick it", pyatspi.ROLE_IMAGE),
    ("Ten latest picks, newest first; click one to pick it again", pyatspi.ROLE_IMAGE),
    ("Arrow: drag it onto any pixel of the screen to pick that colour", pyatspi.ROLE_IMAGE),
    ("About Tintovo", pyatspi.ROLE_PUSH_BUTTON),
]

WAIT_SECONDS = 15  # upper bound for the program to register and for a value to show
MAX_OBJECTS = 1000  # a runaway tree is a failure, not a hang


class Failure(Exception):
    pass


def role_name(role):
    return Atspi.role_get_name(role)


def program_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def wait_for(what, pid, probe):
    """Polls probe() until it returns something truthy, the program exits or time runs out."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        result = probe()
        if result:
            return result
        if not program_alive(pid):
            raise Failure(f"the program (pid {pid}) exited while waiting for {what}")
        if time.monotonic() > deadline:
            raise Failure(f"gave up after {WAIT_SECONDS} s waiting for {what}")
        time.sleep(0.1)


def children(obj):
    found = []
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            found.append(child)
    return found


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    seen = []

    def probe():
        # The desktop's child list is cached; drop it so that a late registration shows up.
        desktop.clear_cache()
        seen[:] = [(app.name, app.get_process_id()) for app in children(desktop)]
        for app in children(desktop):
            if app.name == APP_NAME and app.get_process_id() == pid:
                # Registered first, populated right after: wait for the window too.
                if any(c.name == WINDOW_NAME for c in children(app)):
                    return app
        return None

    try:
        return wait_for(f"application {APP_NAME!r} (pid {pid}) with window {WINDOW_NAME!r}",
                        pid, probe)
    except Failure as failure:
        raise Failure(f"{failure}; registered applications (name, pid): {seen}") from None


def walk(app):
    objects = []
    pending = children(app)
    while pending:
        obj = pending.pop()
        objects.append(obj)
        if len(objects) > MAX_OBJECTS:
            raise Failure(f"more than {MAX_OBJECTS} accessible objects under {APP_NAME!r}")
        pending.extend(children(obj))
    return objects


def check_names_and_roles(objects):
    problems = []
    by_name = {}
    for obj in objects:
        by_name.setdefault(obj.name, []).append(obj)
    for name, role in EXPECTED:
        same_name = by_name.get(name, [])
        matching = [obj for obj in same_name if obj.getRole() == role]
        if len(matching) == 1:
            continue
        if matching:
            problems.append(f"{len(matching)} objects named {name!r} with role {role_name(role)!r},"
                            " want exactly one")
        elif same_name:
            roles = sorted(obj.getRoleName() for obj in same_name)
            problems.append(f"{name!r}: want role {role_name(role)!r}, found roles {roles}")
        else:
            problems.append(f"no accessible object named {name!r} (want role {role_name(role)!r})")
    if problems:
        names = sorted({(obj.name, obj.getRoleName()) for obj in objects})
        raise Failure("\n  ".join(["names and roles:"] + problems +
                                  [f"the tree has (name, role): {names}"]))


def only(objects, name, role):
    matching = [obj for obj in objects if obj.name == name and obj.getRole() == role]
    if len(matching) != 1:
        raise Failure(f"want one {role_name(role)!r} named {name!r}, found {len(matching)}")
    return matching[0]


def text_of(obj):
    return obj.queryText().getText(0, -1)


def check_readout(objects, pid):
    red = only(objects, "Red:", pyatspi.ROLE_SCROLL_BAR)
    html = only(objects, "HTML:", pyatspi.ROLE_TEXT)
    long_box = only(objects, "Long:", pyatspi.ROLE_TEXT)
    want = {"HTML:": "#FF0000", "Long:": "255"}

    before = text_of(html)
    if before == want["HTML:"]:
        raise Failure(f"'HTML:' already reads {before!r} before red is set; the check would prove"
                      " nothing")

    value = red.queryValue()
    if value.maximumValue < 255:
        raise Failure(f"'Red:' goes up to {value.maximumValue}, want 255")
    value.currentValue = 255

    def probe():
        return text_of(html) == want["HTML:"] and text_of(long_box) == want["Long:"]

    try:
        wait_for("the readouts after setting 'Red:' to 255", pid, probe)
    except Failure as failure:
        got = {"HTML:": text_of(html), "Long:": text_of(long_box)}
        raise Failure(f"{failure}: want {want}, got {got} ('Red:' reads"
                      f" {value.currentValue}; 'HTML:' read {before!r} before)") from None


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        print(f"usage: {os.path.basename(sys.argv[0])} PID", file=sys.stderr)
        return 2
    pid = int(sys.argv[1])
    try:
        app = find_application(pid)
        objects = walk(app)
        check_names_and_roles(objects)
        check_readout(objects, pid)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print(f"ok: {len(EXPECTED)} names and roles, and the 'HTML:' and 'Long:' readouts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
