#!/usr/bin/env python3
"""What the program reads where the pointer moves fast, with the real program on a real
Wayland desktop, run inside run-with-sway.

    capture_policy_test.py PROGRAM TOOLS_FOLDER LAYOUT_TOOL SUPPORT_FOLDER SCALE FAKE_PORTAL

Headless sway draws the cursor into every capture, so the program never takes a pixel
from where the cursor may have been while a frame was composed. These cases move the
pointer as no careful hand does, and check that the drop still picks exactly what the
screen shows under the hot spot:
- quick flicks: press on the arrow, five quick moves onto a flat colour, release at once;
- an abrupt jump from the drag's start onto a far colour, a rest, then a 1-pixel wiggle;
- an X11 window mapped over ours under the resting pointer;
- an X11 window mapped, or a native one raised, over ours under a pointer that came by a
  hand's way and rests, then a nudge by a pixel or a move along the window, or a pixel
  up and back and the button let go (also with the program stopped across that);
- an X11 window mapped, or a native one raised, over ours under the resting pointer and
  the button let go as soon as the screen shows it, before the program has read a frame
  since.
A drop whose pixel cannot be read asks the desktop's picker: here FAKE_PORTAL
(tests/portal/fake_portal.py), which answers with a colour no target has, on a session
bus of the program's own that this script starts. The arguments before FAKE_PORTAL are
sway_desktop.py's. Exits 0 when every case passed.
"""
import contextlib
import os
import queue
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source folders
import sway_desktop as desk  # noqa: E402  (puts SUPPORT_FOLDER on the path)
import desktop_test  # noqa: E402
from sway_desktop import HELD_FIRST, SWATCH, wait_for  # noqa: E402

FAKE_PORTAL = sys.argv[6]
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
    """Presses on the arrow's tip once X has the pointer there; returns the tip."""
    tip = program.at(desk.ARROW_TIP)
    pointer.approach(tip)
    # On a busy machine X may not have the pointer on the window yet: a press then
    # goes nowhere.
    wait_for("X to see the pointer on the arrow", lambda: desk.x_pointer() == tip,
             describe=lambda: f"X has it at {desk.x_pointer()}")
    pointer.press()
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
        self.process = None
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--print-address=1"], stdout=subprocess.PIPE, text=True)
        try:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
            self.process = subprocess.Popen(
                [sys.executable, script, "colour", "0.2", "0.4", "0.6"],
                stdout=subprocess.PIPE, text=True)
            self.lines = queue.Queue()
            threading.Thread(target=self.read, daemon=True).start()
            try:
                ready = self.lines.get(timeout=desktop_test.scaled(20))
            except queue.Empty:
                ready = None
            assert ready == "ready", f"the fake portal did not start: it said {ready!r}"
        except BaseException:
            self.stop()
            raise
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
            if process is not None:
                desktop_test.stop_process(process)


PICKER = None  # the FakePicker, once run() has started it


def start_picker():
    global PICKER
    PICKER = FakePicker(FAKE_PORTAL)
    return PICKER


def wait_for_the_drop(program, previous, picker):
    """What the drop did: ("picked", colour) once the newest held colour changed, ("asked",
    colour) when it asked the desktop's picker, or ("nothing", None) for neither."""
    asks = picker.asked()
    outcome = [("nothing", None)]

    def done():
        held = program.pixel(HELD_FIRST)
        if picker.asked() > asks:
            outcome[0] = ("asked", held)
            return held == ASKED_COLOUR
        if held != previous:
            outcome[0] = ("picked", held)
            return True
        return False
    desktop_test.poll(done, timeout=10.0)
    return outcome[0]


def quick_flicks(pointer, program):
    """The release comes before any tick has read the target: the drop reads it then, or
    waits for the frame that holds it. Where no frame holds it free of the cursor (the
    cursor may have been on it in every frame since the press) the drop asks the
    desktop's picker, as every drop that cannot be read does; it never drops another
    colour. The five moves are single motions with no hand's pace between them: the
    abruptness is what this case is about."""
    wrong = []
    exact = asked = 0
    previous = program.pixel(HELD_FIRST)
    for flick in range(FLICKS):
        target, wanted = TARGETS[flick % len(TARGETS)]
        tip = press_on_the_arrow(pointer, program)
        for step in range(1, 6):
            pointer.step((tip[0] + (target[0] - tip[0]) * step // 5,
                          tip[1] + (target[1] - tip[1]) * step // 5))
            time.sleep(FLICK_PACES[flick % len(FLICK_PACES)])
        pointer.release()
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


def wiggle_until_shown(pointer, program, point, dy, wanted, shown_when, what):
    """Moves the pointer `dy` pixels down off `point` and back, again and again at a
    hand's pace, until the swatch shows `wanted` with the pointer "off" the point or
    "back" on it, as `shown_when` says."""
    off = [False]

    def shows_it():
        off[0] = not off[0]
        pointer.step((point[0], point[1] + (dy if off[0] else 0)))
        time.sleep(0.25)  # the hand's pace
        return off[0] == (shown_when == "off") and program.pixel(SWATCH) == wanted
    wait_for(f"the swatch to show {wanted} {what}", shows_it,
             describe=lambda: f"it shows {program.pixel(SWATCH)}")


def rest_then_wiggle(pointer, program):
    """The pointer jumps from the arrow onto a far colour at once, as a tablet pen or a
    program moves it, before the press's first frame: every frame since holds the cursor
    on that pixel, so while it rests there the swatch shows no other colour than before
    (never the cursor's). A hand that wiggles by a pixel (down and back, every 250 ms)
    moves the cursor's own pixels off it for a frame (the arrow's tip, two pixels where
    the scale filters the cursor), and the swatch shows it."""
    wiggle = 1 if desk.SCALE == 1 else 2
    for target, wanted in TARGETS[:2]:
        before = program.pixel(SWATCH)
        press_on_the_arrow(pointer, program)
        pointer.step(target)  # one motion, straight there
        try:
            wait_for("X to see the pointer there", lambda: desk.x_pointer() == target,
                     describe=lambda: f"X has it at {desk.x_pointer()}")
            shown = program.pixel(SWATCH)
            # A tick between the press and the jump reads the arrow's box, empty once the
            # arrow is lifted: its grey is what was under the pointer then.
            assert shown in (before, wanted, desk.WINDOW_GREY), f"the swatch shows {shown} at rest"
            wiggle_until_shown(pointer, program, target, wiggle, wanted, shown_when="back",
                               what=f"as the pointer wiggles by {wiggle}")
        finally:
            pointer.release()
        wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted,
                 describe=lambda: f"the newest held colour is {program.pixel(HELD_FIRST)}")


def x11_window_over_ours_at_rest(pointer, program):
    """An X11 window mapped over our latest-picks strip under the resting pointer: the
    swatch shows that window, as the screen does, not the pixel of ours it hides."""
    point = program.at((150, 170))
    shown = (0x11, 0xCC, 0xEE)
    press_on_the_arrow(pointer, program)
    pointer.jump(point)  # straight onto the strip, then at rest there
    wait_for("X to see the pointer on the strip", lambda: desk.x_pointer() == point,
             describe=lambda: f"X has it at {desk.x_pointer()}")
    over = desk.colour_window("wayland_x11_window", (point[0] - 20, point[1] - 10), (40, 20),
                              shown, native=False)
    try:
        # Left of the arrow's tip, where its cursor does not reach.
        wait_for("the X11 window over ours", lambda: desk.pixel(point[0] - 10, point[1]) == shown)
        wait_for(f"the swatch to show {shown} with the pointer at rest",
                 lambda: program.pixel(SWATCH) == shown,
                 describe=lambda: f"it shows {program.pixel(SWATCH)}")
        pointer.release()
        wait_for(f"the drop to pick {shown}", lambda: program.pixel(HELD_FIRST) == shown,
                 describe=lambda: f"the newest held colour is {program.pixel(HELD_FIRST)}")
    finally:
        desktop_test.stop_process(over)


# Where the pointer rests on our own window when another window comes over it: the Long:
# box, white unlike anything the drop could otherwise give; and the colour of each kind of
# window that comes.
OVER_OURS = desk.LONG_BOX
COVER = {"x11": (0x11, 0xCC, 0xEE), "native": NATIVE["colour"]}


def cover_ours(kind, point):
    """Brings a window of `kind` over ours, `point` well inside it; returns what puts it
    away again. An X11 window is mapped there; the native one is moved there and raised,
    as a window is that opens or is raised by the desktop mid-drag."""
    if kind == "x11":
        over = desk.colour_window("wayland_x11_window", (point[0] - 40, point[1] - 20),
                                  (100, 60), COVER["x11"], native=False)
        return lambda: desktop_test.stop_process(over)
    native = '[app_id="colour-window"]'
    desk.sway(native, "move", "absolute", "position", str(point[0] - 50), str(point[1] - 30))
    desk.sway(native, "focus")

    def back():
        desk.sway(native, "move", "absolute", "position", *map(str, NATIVE["at"]))
        wait_for("the native window back", lambda: desk.pixel(800, 130) == NATIVE["colour"])
    return back


def drag_onto_ours(pointer, program, point, shown, straight=False):
    """Presses on the arrow and brings it onto `point` of our own window (`straight`:
    in one motion, else as a hand does) until the swatch shows our pixel there, which
    must not be `shown`; returns that pixel."""
    press_on_the_arrow(pointer, program)
    if straight:
        pointer.jump(point)
    else:
        pointer.approach(point)
    wait_for("X to see the pointer on the box", lambda: desk.x_pointer() == point,
             describe=lambda: f"X has it at {desk.x_pointer()}")
    # Left of the arrow's tip, where its cursor does not reach.
    ours = desk.pixel(point[0] - 10, point[1])
    assert ours != shown, f"our window already shows {shown}"
    wait_for(f"the swatch to show our {ours}", lambda: program.pixel(SWATCH) == ours,
             describe=lambda: f"it shows {program.pixel(SWATCH)}")
    return ours


def pick_the_desktop(pointer, program):
    """A pick of the desktop's own colour, so that the next drop changes the newest held
    colour whatever it picks."""
    press_on_the_arrow(pointer, program)
    pointer.approach(DESKTOP["point"])
    pointer.release()
    wait_for("the desktop picked", lambda: program.pixel(HELD_FIRST) == DESKTOP["colour"],
             describe=lambda: f"the newest held colour is {program.pixel(HELD_FIRST)}")


# Rounds of letting go at once back on the hidden pixel: the frame of the move back comes
# before or after the release reaches the program, as its events happen to be read.
LET_GO_ROUNDS = 4
# A frame of the compositor's, and then some.
FRAME = 0.05


@contextlib.contextmanager
def stopped(program, stop=True):
    """Holds the program stopped (SIGSTOP) while the block runs, when `stop`."""
    if stop:
        os.kill(program.process.pid, signal.SIGSTOP)
    try:
        yield
    finally:
        if stop:
            os.kill(program.process.pid, signal.SIGCONT)


def window_over_ours_then(kind, then):
    """A window of `kind` comes over ours under the pointer, which reached the Long: box
    by a hand's way and rests there. The cursor is drawn into every frame, so the pixel
    under its resting hot spot cannot be captured; once the hand moves on ("nudge": a
    pixel down and back; "move": 25 pixels along the window) the swatch shows the
    window's colour, as the screen does, not the pixel of ours it hides, and the drop
    picks it. "back": a pixel up, then back onto the hidden pixel, which the arrow's
    body covered meanwhile: the drop there never gives ours. "back, dropped at once": the
    same with the pointer come straight from the arrow, so that no frame shows the hidden
    pixel free of the cursor, and the program stopped (as a busy one lags) from before the
    move back until just after the release, so that the frame of the move is read after
    the button came up, when X may show another cursor and the compositor may draw none:
    the drop never gives the drag cursor's pixels either, in any of its rounds."""
    def case(pointer, program):
        shown = COVER[kind]
        outcomes = []
        for round_ in range(LET_GO_ROUNDS if then == "back, dropped at once" else 1):
            if round_ > 0:
                pick_the_desktop(pointer, program)
            outcomes.append(one_round(pointer, program))
        print(f"{kind} drops, then a {then} (what, colour, our hidden pixel): {outcomes}",
              flush=True)
        # Back on the pixel that no frame has shown since the window came, the drop
        # cannot know it: it asks the desktop's picker rather than give ours.
        wrong = [(what, got, ours) for what, got, ours in outcomes
                 if (what, got) != ("picked", shown) and not (
                     then.startswith("back") and (what, got) == ("asked", ASKED_COLOUR))]
        assert not wrong, (f"{len(wrong)} of {len(outcomes)} drops wrong (the window {shown}): "
                           f"{wrong}")

    def one_round(pointer, program):
        point = program.at(OVER_OURS)
        shown = COVER[kind]
        previous = program.pixel(HELD_FIRST)
        at_once = then == "back, dropped at once"
        # Straight there before the press's first frame when at once: no frame shows the
        # hidden pixel free of the cursor, so a frame in doubt is all there is of it.
        ours = drag_onto_ours(pointer, program, point, shown, straight=at_once)
        put_away = cover_ours(kind, point)
        try:
            wait_for(f"the {kind} window over ours",
                     lambda: desk.pixel(point[0] - 10, point[1]) == shown)
            step = 1 if desk.SCALE == 1 else 2
            if then.startswith("back"):
                # Up off the hidden pixel, where the arrow's body does not reach, and
                # back, until the swatch shows the window up there...
                wiggle_until_shown(pointer, program, point, -step, shown, shown_when="off",
                                   what=f"{step} above")
                # ...then back onto it, which the arrow has covered all the while.
                with stopped(program, at_once):
                    pointer.step(point)
                    wait_for("X to see the pointer back", lambda: desk.x_pointer() == point,
                             describe=lambda: f"X has it at {desk.x_pointer()}")
                    if at_once:
                        time.sleep(FRAME)  # the compositor draws the cursor there
                    pointer.release()
            elif then == "nudge":
                wiggle_until_shown(pointer, program, point, step, shown, shown_when="back",
                                   what=f"as the pointer moves by {step} and back")
                pointer.release()
            else:
                pointer.approach((point[0] + 25, point[1]))
                wait_for(f"the swatch to show {shown} 25 pixels on",
                         lambda: program.pixel(SWATCH) == shown,
                         describe=lambda: f"it shows {program.pixel(SWATCH)}")
                pointer.release()
            return (*wait_for_the_drop(program, previous, PICKER), ours)
        finally:
            pointer.release()
            put_away()
    return case


# Drops right after a window came over ours, for each kind of window, taking turns with
# drops where nothing came.
QUICK_DROPS = 6


def window_over_ours_then_drop(kind):
    """The button is let go as soon as the screen shows a window of `kind` come over ours
    under the resting pointer, before the program has read any frame since: it is stopped
    (SIGSTOP) from just before the window comes until just after the release, as a busy
    program lags the screen, so that the frames it has read, and what it has heard from X,
    certainly show ours there when the drop begins. Every such drop picks the window's
    colour, as the screen shows it, or asks the desktop's picker; none gives the pixel of
    ours that the window hides. Every other drop is made the same way with nothing coming
    over ours, and picks our pixel exactly."""
    def case(pointer, program):
        point = program.at(OVER_OURS)
        shown = COVER[kind]
        outcomes = []
        for drop in range(2 * QUICK_DROPS):
            covered = drop % 2 == 0
            pick_the_desktop(pointer, program)
            ours = drag_onto_ours(pointer, program, point, shown)
            put_away = lambda: None  # noqa: E731
            with stopped(program):
                if covered:
                    put_away = cover_ours(kind, point)
                    wait_for(f"the {kind} window over ours",
                             lambda: desk.pixel(point[0] - 10, point[1]) == shown)
                pointer.release()
            try:
                what, got = wait_for_the_drop(program, DESKTOP["colour"], PICKER)
                outcomes.append((covered, what, got))
            finally:
                pointer.release()
                put_away()
            wait_for("our window uncovered", lambda: desk.pixel(point[0] - 10, point[1]) == ours)
        print(f"{kind} drops (covered, what, colour): {outcomes}", flush=True)
        wrong = [(covered, what, got) for covered, what, got in outcomes
                 if (what, got) not in ((("picked", shown), ("asked", ASKED_COLOUR)) if covered
                                        else (("picked", ours),))]
        assert not wrong, (f"{len(wrong)} of {2 * QUICK_DROPS} drops wrong (the window "
                           f"{shown}, ours {ours}): {wrong}")
    return case


CASES = [
    ("a wiggle off a pixel under a resting cursor shows it", rest_then_wiggle),
    ("quick flicks drop the colour under the hot spot", quick_flicks),
    ("an X11 window over ours under the resting pointer", x11_window_over_ours_at_rest),
    *[(f"a {kind} window over ours under the resting pointer, then a {then}",
       window_over_ours_then(kind, then))
      for kind in ("x11", "native") for then in ("nudge", "move", "back", "back, dropped at once")],
    *[(f"a {kind} window over ours under the resting pointer, dropped at once",
       window_over_ours_then_drop(kind)) for kind in ("x11", "native")],
]


if __name__ == "__main__":
    sys.exit(desk.run(CASES, before=start_picker))
