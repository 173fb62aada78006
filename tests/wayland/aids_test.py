#!/usr/bin/env python3
"""The drag's aids with the real program on a real Wayland desktop, run inside run-with-sway.

    aids_test.py PROGRAM TOOLS_FOLDER LAYOUT_TOOL SUPPORT_FOLDER SCALE

sway lets the program capture the screen and move the pointer (wlr-screencopy and
wlr-virtual-pointer), so during a drag the magnifier shows the output's physical pixels
around the one being picked, and the arrow keys move the pointer. Mid-drag, grim reads
the magnifier's cells and the swatch, which are checked against the output's physical
pixels as grim read them before the drag, while the drag's cursor was nowhere near;
wtype presses the keys and xdotool says where X has the pointer. The arguments are
sway_desktop.py's. Exits 0 when every case passed.
"""
import json
import subprocess
import sys

import sway_desktop as desk
import desktop_test  # on the path that sway_desktop puts it
from sway_desktop import DESKTOP, HELD_FIRST, NATIVE, SWATCH, X11, Frame, wait_for, x_pointer

SCALE = desk.SCALE
WHOLE_SCALE = desk.WHOLE_SCALE
RADIUS = 5  # the magnifier shows the 11 x 11 pixels around the one picked


def physical(point):
    """The physical pixel under the centre of a logical one, as the program reads it."""
    return tuple(int((c + 0.5) * SCALE) for c in point)


def expected_area(reference, point):
    """The 11 x 11 physical pixels around the one picked at `point`, row by row."""
    px, py = physical(point)
    return [[reference.at(px + dx, py + dy) for dx in range(-RADIUS, RADIUS + 1)]
            for dy in range(-RADIUS, RADIUS + 1)]


def magnifier_place():
    """The magnifier window's logical rectangle (X's), or None while it is not shown."""
    return desktop_test.x_window_place("-name", desktop_test.MAGNIFIER)


def magnifier_cells(frame, place):
    """The colours at the centres of the magnifier's 11 x 11 cells in `frame`. The cells
    fill a square inside a dark frame at the window's top, its side the window's width
    less the frame; the band of text below them is not read."""
    x, y, width, _ = (round(v * SCALE) for v in place)
    middle = y + width // 2
    border = 0
    while border < width // 4 and max(frame.at(x + border, middle) or (0, 0, 0)) < 40:
        border += 1
    cell = (width - 2 * border) / (2 * RADIUS + 1)
    assert cell >= 4, f"no cells in a magnifier {width} pixels wide with a {border} frame"
    return [[frame.at(int(x + border + (i + 0.5) * cell), int(y + border + (j + 0.5) * cell))
             for i in range(2 * RADIUS + 1)]
            for j in range(2 * RADIUS + 1)]


def describe(area):
    names = {}
    return "\n".join(" ".join(names.setdefault(c, chr(ord("a") + len(names))) for c in line)
                     for line in area) + "\n" + ", ".join(f"{v}={k}" for k, v in names.items())


def wait_for_magnifier(program, reference, point):
    """Waits until the magnifier shows the area around `point` and returns what the swatch
    and the magnifier's centre cell show then."""
    wanted = expected_area(reference, point)
    seen = {}

    def shows_area():
        place = magnifier_place()
        if place is None:
            return False
        frame = Frame()
        seen["cells"] = magnifier_cells(frame, place)
        seen["place"] = place
        return seen["cells"] == wanted

    try:
        wait_for(f"the magnifier to show the area around {point}", shows_area)
    except AssertionError:
        raise AssertionError(
            f"the magnifier at {seen.get('place')} shows\n{describe(seen.get('cells', []))}\n"
            f"not\n{describe(wanted)}") from None
    return seen


class Keyboard:
    """A keyboard for a seat that has none: wtype's virtual keyboard exists only while
    wtype runs, and a key it sends as the seat gains its keyboard can reach XWayland before
    XWayland has bound that keyboard. One wtype that only waits keeps the seat's keyboard
    for the whole run, so each key's own wtype finds XWayland listening."""

    def __init__(self):
        self.process = subprocess.Popen(["wtype", "-s", "3600000"])
        wait_for("the seat's keyboard", lambda: any(
            device["type"] == "keyboard" for device in json.loads(desk.sway("-t", "get_inputs"))))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=5)


def pressed_keys(*keys):
    """Presses and releases each key through wtype; "shift+Right" holds Shift over it."""
    command = ["wtype"]
    for key in keys:
        if key.startswith("shift+"):
            command += ["-M", "shift", "-k", key[len("shift+"):], "-m", "shift"]
        else:
            command += ["-k", key]
    subprocess.run(command, check=True, capture_output=True)


def reference_frame():
    """The screen as it is before the drag, which draws its cursor into every capture."""
    return Frame()


# --- The cases -------------------------------------------------------------------------

# Points whose 11 x 11 physical pixels hold a known mix of colours at every scale.
MAGNIFIED = [
    ("the native window's left edge beside the desktop", (NATIVE["at"][0] - 2, 120)),
    ("the native window's top-left corner", (NATIVE["at"][0] - 1, NATIVE["at"][1] - 2)),
    ("inside the X11 window", (770, 480)),
    ("the X11 window's bottom edge", (720, X11["at"][1] + X11["size"][1] - 1)),
    ("the desktop", DESKTOP["point"]),
]


def magnifier_shows_the_area(pointer, program):
    """Mid-drag the magnifier shows the physical pixels around the one picked, its centre
    the colour the swatch shows; the drop takes that colour."""
    reference = reference_frame()
    desk.start_drag(pointer, program, (300, 300))
    last = None
    for name, point in MAGNIFIED:
        pointer.approach(point)
        seen = wait_for_magnifier(program, reference, point)
        centre = seen["cells"][RADIUS][RADIUS]
        picked = reference.at(*physical(point))
        assert centre == picked, f"{name}: the centre cell shows {centre}, not {picked}"
        wait_for(f"{name}: the swatch to show {picked}",
                      lambda: program.pixel(SWATCH) == picked)
        left, top, width, height = seen["place"]
        assert not (left <= point[0] < left + width and top <= point[1] < top + height), \
            f"{name}: the magnifier at {seen['place']} covers the pointer"
        last = picked
    pointer.release()
    wait_for(f"the drop to pick {last}", lambda: program.pixel(HELD_FIRST) == last)
    wait_for("the magnifier to go", lambda: magnifier_place() is None)


# Each key moves the pointer by one logical pixel (ten with Shift) across a window's edge.
left_edge, top_edge = NATIVE["at"]
NUDGES = [
    ((left_edge - 1, 120), [("Right", (1, 0)), ("shift+Left", (-10, 0)), ("shift+Right", (10, 0)),
                            ("Left", (-1, 0))]),
    ((800, top_edge - 1), [("Down", (0, 1)), ("Up", (0, -1)), ("shift+Down", (0, 10)),
                           ("shift+Up", (0, -10)), ("Down", (0, 1))]),
]


def nudging_moves_the_pointer(pointer, program):
    """Mid-drag each arrow key moves the pointer, X sees it there, the swatch and the
    magnifier's centre show the pixel there, and the drop takes the pixel it ends on."""
    reference = reference_frame()
    desk.start_drag(pointer, program, (300, 300))
    at = None
    for start, keys in NUDGES:
        pointer.approach(start)
        at = start
        wait_for(f"X to see the pointer at {at}", lambda: x_pointer() == at)
        wait_for_magnifier(program, reference, at)
        for key, (dx, dy) in keys:
            before = reference.at(*physical(at))
            at = (at[0] + dx, at[1] + dy)
            pressed_keys(key)
            try:
                wait_for(f"{key} to move the pointer to {at}", lambda: x_pointer() == at)
            except AssertionError:
                raise AssertionError(f"after {key} X has the pointer at {x_pointer()}, not {at}")
            wanted = reference.at(*physical(at))
            if WHOLE_SCALE:
                assert wanted != before, f"no other colour at {at} to tell the step by"
            wait_for(f"the swatch to show {wanted} after {key}",
                          lambda: program.pixel(SWATCH) == wanted)
            seen = wait_for_magnifier(program, reference, at)
            assert seen["cells"][RADIUS][RADIUS] == wanted
    wanted = reference.at(*physical(at))
    pointer.release()
    wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted)


# A strip along the top of the screen, its top edge a few pixels down: a pointer moving
# along it has the magnifier beside it, held at the top edge, so that the magnifier's
# rows do not line up with the screen's behind it.
STRIP = {"at": (250, 8), "size": (400, 30), "colour": (0x64, 0x32, 0xC8)}


def magnifier_is_never_picked(pointer, program):
    """The captures show the magnifier wherever it was. Moving along the strip, the
    pointer comes to pixels that the magnifier covered a moment before, while the pointer
    was too far away for its cursor to be in that frame: the read there, the magnifier's
    cells and the drop are still the screen's, not the magnifier's."""
    reference = reference_frame()
    y = STRIP["at"][1] + 1  # the area reaches above the strip at every scale
    start, stop = STRIP["at"][0] + 50, STRIP["at"][0] + 310
    desk.start_drag(pointer, program, (start, y))
    # A hand's pace: each step once X has the pointer there, frames coming back between.
    for x in range(start, stop + 1, 2):
        pointer.step((x, y))
        wait_for(f"X to see the pointer at {(x, y)}", lambda: x_pointer() == (x, y))
    wanted = reference.at(*physical((stop, y)))
    assert wanted == STRIP["colour"] or not WHOLE_SCALE, f"the strip shows {wanted}"
    wait_for(f"the swatch to show the strip's {wanted}",
                  lambda: program.pixel(SWATCH) == wanted)
    wait_for_magnifier(program, reference, (stop, y))
    pointer.release()
    wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted)


CASES = [
    ("magnifier shows the area around the picked pixel", magnifier_shows_the_area),
    ("arrow keys nudge the pointer", nudging_moves_the_pointer),
    ("magnifier's own pixels never picked", magnifier_is_never_picked),
]


if __name__ == "__main__":
    sys.exit(desk.run(CASES, extra_windows=[(STRIP["at"], STRIP["size"], STRIP["colour"])],
                      before=Keyboard))
