#!/usr/bin/env python3
"""Picks with the real program on a real Wayland desktop, run inside run-with-sway.

    picking_test.py PROGRAM TOOLS_FOLDER SCALE

The program runs through XWayland, where X cannot read the screen; sway lets clients
capture it (wlr-screencopy), so the program reads every window and the desktop through
its own Wayland connection: the swatch follows the pointer during the drag and the drop
picks with no second click. The virtual pointer drags as a user would. Every case starts
a fresh program and reads the result back from the screen with grim: the swatch during
the drag and after it, the newest held colour and the shades strip. The output's scale
is SCALE, its logical size always 1024 x 768. Exits 0 when every case passed.
"""
import json
import os
import subprocess
import sys
import time

PROGRAM, TOOLS, SCALE = sys.argv[1], sys.argv[2], float(sys.argv[3])
# At a fractional scale the compositor filters every edge of our window, so only the
# insides of uniform areas keep their exact colour there.
WHOLE_SCALE = SCALE == int(SCALE)
WIDTH, HEIGHT = 1024, 768

# Client-area pixels of the program's window (its layout at scale 1).
ARROW_TIP = (29, 33)
SWATCH = (28, 112)       # inside PicColorDis' drawable (14, 90) 29 x 45
HELD_FIRST = (22, 172)   # the first 17-pixel swatch of HoldColors' drawable (14, 166)
HELD_SECOND = (39, 172)
RELATED = (14, 146)      # RelatedColors' drawable, 170 x 13
RELATED_WIDTH = 170
SLIDER_TROUGH = (150, 76)  # SRed's track, right of the thumb at 0
PROGRAM_AT = (20, 20)
WINDOW_GREY = (239, 239, 239)

NATIVE = {"at": (700, 60), "size": (200, 150), "colour": (0xC8, 0x32, 0x14)}
X11 = {"at": (700, 420), "size": (150, 120), "colour": (0x14, 0xC8, 0x64)}
DESKTOP = {"point": (420, 700), "colour": (0x3C, 0x5A, 0x78)}  # run-with-sway's background


def wait_for(what, check, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def wait_for_quietly(check, timeout):
    """True once `check` holds, false if it has not within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def row(x, y, width):
    """The logical pixels (x, y) to (x + width - 1, y) as the compositor shows them: grim
    gives the output's physical pixels, so each is the physical one at its centre."""
    ppm = subprocess.run(["grim", "-g", f"{x},{y} {width}x1", "-t", "ppm", "-"],
                         check=True, capture_output=True).stdout
    magic, size, depth, data = ppm.split(b"\n", 3)
    assert magic == b"P6" and depth == b"255", f"grim gave no plain PPM: {ppm[:20]!r}"
    physical = int(size.split()[0])
    picked = [min(physical - 1, int((i + 0.5) * physical / width)) for i in range(width)]
    return [tuple(data[3 * i:3 * i + 3]) for i in picked]


def pixel(x, y):
    return row(x, y, 1)[0]


def sway(*command):
    return subprocess.run(["swaymsg", *command], check=True, capture_output=True, text=True).stdout


def windows(node=None):
    node = node or json.loads(sway("-t", "get_tree"))
    if node.get("pid"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from windows(child)


class Pointer:
    def __init__(self):
        self.process = subprocess.Popen([os.path.join(TOOLS, "wayland_virtual_pointer"),
                                         str(WIDTH), str(HEIGHT)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == "ok", f"virtual pointer: {line!r} gave {answer!r}"

    def move(self, point):
        # The second motion reaches an X11 surface that the first one only entered.
        self.send(f"move {point[0] + 1} {point[1]}")
        self.send(f"move {point[0]} {point[1]}")

    def click(self, point):
        self.move(point)
        self.send("press")
        self.send("release")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=5)


class Program:
    """The real program, moved to PROGRAM_AT once sway has mapped its window."""

    def __init__(self):
        self.process = subprocess.Popen([PROGRAM], stdin=subprocess.DEVNULL)
        pid = self.process.pid
        wait_for("the program's window", lambda: any(w["pid"] == pid for w in windows()))
        sway(f"[pid={pid}]", "move", "absolute", "position", *map(str, PROGRAM_AT))
        wait_for("the program's window in place",
                 lambda: any(w["pid"] == pid and (w["rect"]["x"], w["rect"]["y"]) == PROGRAM_AT
                             for w in windows()))
        # Drawn: the swatch starts in the window's own grey, unlike anything behind it.
        wait_for("the program's first frame", lambda: self.pixel(SWATCH) == WINDOW_GREY)

    def at(self, client):
        return (PROGRAM_AT[0] + client[0], PROGRAM_AT[1] + client[1])

    def pixel(self, client):
        return pixel(*self.at(client))

    def state(self):
        return {"swatch": self.pixel(SWATCH), "held": self.pixel(HELD_FIRST),
                "related": row(*self.at(RELATED), RELATED_WIDTH)}

    def windows(self):
        return [w for w in windows() if w["pid"] == self.process.pid]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=5)


def x_pointer_at(point):
    where = subprocess.run(["xdotool", "getmouselocation"], capture_output=True,
                           text=True).stdout
    return where.startswith(f"x:{point[0]} y:{point[1]} ")


def start_drag(pointer, program, away):
    """Presses on the arrow and moves to `away`; returns once the drag is under way."""
    tip = program.at(ARROW_TIP)
    # On a busy machine X may not have the pointer on the window yet: a press then
    # goes nowhere. Wait until X reports it on the arrow's tip.
    def on_tip():
        pointer.move(tip)
        return x_pointer_at(tip)
    wait_for("X to see the pointer on the arrow", on_tip)
    pointer.send("press")
    pointer.move(away)
    # Lifted out of its box: the tip's black pixel is gone (the pointer, which the
    # capture draws, is elsewhere now).
    wait_for("the arrow to lift out of its box", lambda: program.pixel(ARROW_TIP) != (0, 0, 0))


def pick_from(target):
    def case(pointer, program):
        before = program.state()
        wanted = target["colour"]
        start_drag(pointer, program, (300, 300))
        pointer.move(target["point"])
        # Before the release: the swatch follows the pixel under the arrow's tip.
        wait_for(f"the swatch to show {wanted} during the drag",
                 lambda: program.pixel(SWATCH) == wanted)
        pointer.send("release")
        wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted)
        after = program.state()
        assert after["swatch"] == wanted, f"the swatch shows {after['swatch']}, not {wanted}"
        assert after["related"] != before["related"], "the shades strip did not change"
        if WHOLE_SCALE:
            assert wanted in after["related"], "the shades strip was not repainted around it"
        assert len(program.windows()) == 1, "the program showed a notice"
    return case


def native_window_over_ours(pointer, program):
    """A native window over part of ours: X thinks our pixels show there, the screen
    shows the other window, and the pick must be what the screen shows. sway raises a
    window that is clicked, so the other window comes over ours once the drag is under
    way, as it would when it opens or is raised by the desktop mid-drag."""
    point = program.at((150, 170))  # over the latest-picks strip
    wanted = NATIVE["colour"]
    start_drag(pointer, program, (300, 300))
    sway('[app_id="colour-window"]', "move", "absolute", "position",
         *map(str, program.at((100, 140))))
    sway('[app_id="colour-window"]', "focus")
    try:
        wait_for("the native window over ours", lambda: pixel(*point) == wanted)
        # The cursor is in every capture here, so a pixel is read from a frame composed
        # while the pointer was well away from it: the hand rests beside it first, as a
        # user's does on the way, then ends over our own window.
        beside = (point[0] + 80, point[1])  # over the native window, off ours

        def over_ours_shows_it():
            pointer.move(beside)
            time.sleep(0.3)  # a few frames with the pointer there; tried again if too few
            pointer.move(point)
            return wait_for_quietly(lambda: program.pixel(SWATCH) == wanted, timeout=0.5)
        wait_for(f"the swatch to show {wanted} during the drag", over_ours_shows_it)
        pointer.send("release")
        wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted)
    finally:
        sway('[app_id="colour-window"]', "move", "absolute", "position",
             *map(str, NATIVE["at"]))
        wait_for("the native window back", lambda: pixel(800, 130) == wanted)


def drop_on_own_window_then_click_a_shade(pointer, program):
    # Our own window is read exactly, with no portal: first a drop on SRed's track...
    wanted = program.pixel(SLIDER_TROUGH)
    assert wanted != program.pixel(SWATCH), "the slider track has the swatch's colour"
    start_drag(pointer, program, program.at((SLIDER_TROUGH[0] - 40, SLIDER_TROUGH[1])))
    pointer.move(program.at(SLIDER_TROUGH))
    pointer.send("release")
    wait_for(f"the drop onto our own window to pick {wanted}",
             lambda: program.pixel(HELD_FIRST) == wanted)
    assert program.pixel(SWATCH) == wanted, "the swatch does not show the dropped colour"

    # ...then a click on one of the shades around it, which the strip keeps.
    strip = row(*program.at(RELATED), RELATED_WIDTH)
    shade = strip[150]
    assert shade != wanted, "no lighter shade in the strip"
    pointer.click(program.at((RELATED[0] + 150, RELATED[1] + 6)))
    wait_for(f"the swatch to show the shade {shade}", lambda: program.pixel(SWATCH) == shade)
    after = program.state()
    assert after["held"] == shade, f"newest held colour {after['held']}, not {shade}"
    assert program.pixel(HELD_SECOND) == wanted, "the dropped colour did not move on"
    assert after["related"] == strip, "the shades strip changed under a click on it"


CASES = [
    ("native Wayland window", pick_from({"point": (800, 130), "colour": NATIVE["colour"]})),
    ("X11 window", pick_from({"point": (770, 480), "colour": X11["colour"]})),
    ("desktop background", pick_from(DESKTOP)),
    ("native Wayland window over ours", native_window_over_ours),
]
if WHOLE_SCALE:
    # The strips' narrow columns are filtered at fractional scales.
    CASES.append(("drop onto own window, then its shades strip",
                  drop_on_own_window_then_click_a_shade))


def main():
    helpers = []
    pointer = None
    failures = 0
    try:
        native = subprocess.Popen(
            [os.path.join(TOOLS, "wayland_native_window"), *map(str, NATIVE["size"]),
             "%02x%02x%02x" % NATIVE["colour"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True)
        helpers.append(native)
        assert native.stdout.readline().strip() == "ready", "the native window did not show"
        sway('[app_id="colour-window"]', "move", "absolute", "position", *map(str, NATIVE["at"]))
        x11 = subprocess.Popen(
            [os.path.join(TOOLS, "wayland_x11_window"), *map(str, X11["at"]),
             *map(str, X11["size"]), "%02x%02x%02x" % X11["colour"]],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        helpers.append(x11)
        assert x11.stdout.readline().strip() == "ready", "the X11 window did not show"
        pointer = Pointer()
        # XWayland sets up its pointer only once the seat has one: until X reports the
        # virtual pointer over the X11 window, a press could go nowhere.
        def x_sees_pointer():
            pointer.move((770, 480))
            where = subprocess.run(["xdotool", "getmouselocation"], capture_output=True,
                                   text=True).stdout
            return where.startswith("x:770 y:480 ")
        wait_for("XWayland to see the pointer", x_sees_pointer)
        # Known colours on the screen before any pick, read by the compositor itself.
        wait_for("the native window", lambda: pixel(800, 130) == NATIVE["colour"])
        wait_for("the X11 window", lambda: pixel(770, 480) == X11["colour"])
        assert pixel(*DESKTOP["point"]) == DESKTOP["colour"], "unexpected desktop colour"

        for name, case in CASES:
            program = Program()
            try:
                case(pointer, program)
                print(f"ok: {name}", flush=True)
            except AssertionError as problem:
                failures += 1
                print(f"FAILED: {name}: {problem}", flush=True)
            finally:
                program.stop()
                pointer.move((WIDTH - 5, HEIGHT - 5))
    finally:
        if pointer:
            pointer.stop()
        for helper in helpers:
            if helper.stdin:
                helper.stdin.close()
            else:
                helper.terminate()
            try:
                helper.wait(timeout=5)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
    print(f"{len(CASES) - failures} of {len(CASES)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
