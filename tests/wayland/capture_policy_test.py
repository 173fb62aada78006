#!/usr/bin/env python3
"""What the program reads where the pointer moves fast, with the real program on a real
Wayland desktop, run inside run-with-sway.

    capture_policy_test.py PROGRAM TOOLS_FOLDER SCALE HELPERS_FOLDER FAKE_PORTAL

Headless sway draws the cursor into every capture, so the program never takes a pixel
from where the cursor may have been while a frame was composed. These cases move the
pointer as no careful hand does, and check that the drop still picks exactly what the
screen shows under the hot spot:
- quick flicks: press on the arrow, five quick moves onto a flat colour, release at once;
- an abrupt jump from the drag's start onto a far colour, a rest, then a 1-pixel wiggle;
- an X11 window mapped over ours under the resting pointer.
A drop whose pixel cannot be read asks the desktop's picker: here FAKE_PORTAL
(tests/portal/fake_portal.py), which answers with a colour no target has, on a session
bus of the program's own that this script starts. HELPERS_FOLDER holds
picking_test.py, whose desktop helpers this shares; the output's scale is SCALE, its
logical size always 1024 x 768. Exits 0 when every case passed.
"""
import os
import queue
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source folder
sys.path.insert(0, sys.argv[4])
import picking_test as desk  # noqa: E402  (the same PROGRAM TOOLS SCALE arguments)

NATIVE, X11, DESKTOP = desk.NATIVE, desk.X11, desk.DESKTOP
# Flat colours, one after another so that each drop changes the newest held colour.
TARGETS = [((800, 130), NATIVE["colour"]), ((770, 480), X11["colour"]),
           (DESKTOP["point"], DESKTOP["colour"])]
FLICKS = 18
# The pause after each of the five moves, taking turns (the pace of the input, not a wait
# for anything): none, faster than X can tell where the pointer was when a frame was
# composed, and 8 ms, a flick of 40 ms, as quick as a hand goes.
FLICK_PACES = (0.0, 0.008)


def press_on_the_arrow(pointer, program):
    tip = program.at(desk.ARROW_TIP)

    def on_tip():
        pointer.move(tip)
        return desk.x_pointer_at(tip)
    desk.wait_for("X to see the pointer on the arrow", on_tip)
    pointer.send("press")
    return tip


# What the fake desktop picker answers, 0.2 0.4 0.6 of full scale.
ASKED_COLOUR = (51, 102, 153)


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class FakePicker:
    """The desktop's picker on a bus of its own with no services to start, which the
    programs started from here use; `asks` counts its PickColor calls."""

    def __init__(self, script):
        folder = os.path.join(os.environ["SESSION_DIR"], "picker-bus")
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(folder=folder))
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--print-address=1"], stdout=subprocess.PIPE, text=True)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.process = subprocess.Popen(
            [sys.executable, script, "colour", "0.2", "0.4", "0.6"], stdout=subprocess.PIPE,
            text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()
        assert self.lines.get(timeout=20) == "ready", "the fake portal did not start"
        self.asks = 0

    def read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def asked(self):
        while not self.lines.empty():
            if self.lines.get().startswith("asked"):
                self.asks += 1
        return self.asks

    def stop(self):
        for process in (self.process, self.bus):
            process.terminate()
            process.wait(timeout=5)


def wait_for_the_drop(program, previous, picker):
    """What the drop did: ("picked", colour) once the newest held colour changed, ("asked",
    colour) when it asked the desktop's picker, or ("nothing", None) for neither."""
    asks = picker.asked()
    outcome = [("nothing", None)]

    def done():
        held = program.pixel(desk.HELD_FIRST)
        if picker.asked() > asks:
            outcome[0] = ("asked", held)
            return held == ASKED_COLOUR
        if held != previous:
            outcome[0] = ("picked", held)
            return True
        return False
    desk.wait_for_quietly(done, timeout=10.0)
    return outcome[0]


def quick_flicks(pointer, program):
    """The release comes before any tick has read the target: the drop reads it then, or
    waits for the frame that holds it. Where no frame holds it free of the cursor (the
    cursor may have been on it in every frame since the press) the drop asks the
    desktop's picker, as every drop that cannot be read does; it never drops another
    colour."""
    wrong = []
    exact = asked = 0
    previous = program.pixel(desk.HELD_FIRST)
    for flick in range(FLICKS):
        target, wanted = TARGETS[flick % len(TARGETS)]
        tip = press_on_the_arrow(pointer, program)
        for step in range(1, 6):
            x = tip[0] + (target[0] - tip[0]) * step // 5
            y = tip[1] + (target[1] - tip[1]) * step // 5
            pointer.send(f"move {x} {y}")
            time.sleep(FLICK_PACES[flick % len(FLICK_PACES)])
        pointer.send("release")
        what, got = wait_for_the_drop(program, previous, PICKER)
        if what == "picked" and got == wanted:
            exact += 1
            previous = got
        elif what == "asked" and got == ASKED_COLOUR:
            asked += 1
            previous = got
        else:
            wrong.append(f"flick {flick + 1} onto {wanted}: {what}, "
                         f"{'kept ' + str(previous) if got is None else 'dropped ' + str(got)}")
            previous = got if got is not None else previous
    print(f"flicks: {exact} exact, {asked} asked the desktop's picker, {len(wrong)} wrong",
          flush=True)
    assert not wrong, f"{len(wrong)} of {FLICKS} flicks wrong: " + "; ".join(wrong)


def rest_then_wiggle(pointer, program):
    """The pointer jumps from the arrow onto a far colour at once, as a tablet pen or a
    program moves it, before the press's first frame: every frame since holds the cursor
    on that pixel, so while it rests there the swatch shows no other colour than before
    (never the cursor's). A hand that wiggles by a pixel (down and back, every 250 ms)
    moves the cursor's own pixels off it for a frame (the arrow's tip, two pixels where
    the scale filters the cursor), and the swatch shows it."""
    wiggle = 1 if desk.SCALE == 1 else 2
    for target, wanted in TARGETS[:2]:
        before = program.pixel(desk.SWATCH)
        press_on_the_arrow(pointer, program)
        pointer.send(f"move {target[0]} {target[1]}")
        try:
            desk.wait_for("X to see the pointer there", lambda: desk.x_pointer_at(target))
            shown = program.pixel(desk.SWATCH)
            assert shown in (before, wanted), f"the swatch shows {shown} at rest"
            down = [False]

            def wiggled_shows_it():
                down[0] = not down[0]
                pointer.send(f"move {target[0]} {target[1] + (wiggle if down[0] else 0)}")
                time.sleep(0.25)  # the hand's pace
                return not down[0] and program.pixel(desk.SWATCH) == wanted
            desk.wait_for(f"the swatch to show {wanted} as the pointer wiggles by {wiggle}",
                          wiggled_shows_it)
        finally:
            pointer.send("release")
        desk.wait_for(f"the drop to pick {wanted}",
                      lambda: program.pixel(desk.HELD_FIRST) == wanted)


def x11_window_over_ours_at_rest(pointer, program):
    """An X11 window mapped over our latest-picks strip under the resting pointer: the
    swatch shows that window, as the screen does, not the pixel of ours it hides."""
    point = program.at((150, 170))
    shown = (0x11, 0xCC, 0xEE)
    press_on_the_arrow(pointer, program)
    pointer.move(point)
    desk.wait_for("X to see the pointer on the strip", lambda: desk.x_pointer_at(point))
    over = subprocess.Popen(
        [os.path.join(desk.TOOLS, "wayland_x11_window"), str(point[0] - 20), str(point[1] - 10),
         "40", "20", "%02x%02x%02x" % shown], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        text=True)
    try:
        assert over.stdout.readline().strip() == "ready", "the X11 window did not show"
        # Left of the arrow's tip, where its cursor does not reach.
        desk.wait_for("the X11 window over ours", lambda: desk.pixel(point[0] - 10, point[1]) == shown)
        desk.wait_for(f"the swatch to show {shown} with the pointer at rest",
                      lambda: program.pixel(desk.SWATCH) == shown)
        pointer.send("release")
        desk.wait_for(f"the drop to pick {shown}", lambda: program.pixel(desk.HELD_FIRST) == shown)
    finally:
        over.stdin.close()
        over.wait(timeout=5)


CASES = [
    ("a wiggle off a pixel under a resting cursor shows it", rest_then_wiggle),
    ("quick flicks drop the colour under the hot spot", quick_flicks),
    ("an X11 window over ours under the resting pointer", x11_window_over_ours_at_rest),
]


def main():
    helpers = []
    pointer = None
    picker = None
    failures = 0
    try:
        global PICKER
        picker = PICKER = FakePicker(sys.argv[5])
        native = subprocess.Popen(
            [os.path.join(desk.TOOLS, "wayland_native_window"), *map(str, NATIVE["size"]),
             "%02x%02x%02x" % NATIVE["colour"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True)
        helpers.append(native)
        assert native.stdout.readline().strip() == "ready", "the native window did not show"
        desk.sway('[app_id="colour-window"]', "move", "absolute", "position",
                  *map(str, NATIVE["at"]))
        x11 = subprocess.Popen(
            [os.path.join(desk.TOOLS, "wayland_x11_window"), *map(str, X11["at"]),
             *map(str, X11["size"]), "%02x%02x%02x" % X11["colour"]],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        helpers.append(x11)
        assert x11.stdout.readline().strip() == "ready", "the X11 window did not show"
        pointer = desk.Pointer()

        def x_sees_pointer():
            pointer.move((770, 480))
            return desk.x_pointer_at((770, 480))
        desk.wait_for("XWayland to see the pointer", x_sees_pointer)
        desk.wait_for("the native window", lambda: desk.pixel(800, 130) == NATIVE["colour"])
        desk.wait_for("the X11 window", lambda: desk.pixel(770, 480) == X11["colour"])

        for name, case in CASES:
            program = desk.Program()
            try:
                case(pointer, program)
                print(f"ok: {name}", flush=True)
            except AssertionError as problem:
                failures += 1
                print(f"FAILED: {name}: {problem}", flush=True)
                pointer.send("release")  # the drag may still be under way
            finally:
                program.stop()
                pointer.move((desk.WIDTH - 5, desk.HEIGHT - 5))
    finally:
        if pointer:
            pointer.stop()
        if picker:
            picker.stop()
        for helper in helpers:
            helper.stdin.close()
            try:
                helper.wait(timeout=5)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
    print(f"{len(CASES) - failures} of {len(CASES)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
