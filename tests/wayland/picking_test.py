#!/usr/bin/env python3
"""Picks with the real program on a real Wayland desktop, run inside run-with-sway.

    picking_test.py PROGRAM TOOLS_FOLDER LAYOUT_TOOL SUPPORT_FOLDER SCALE

The program runs through XWayland, where X cannot read the screen; sway lets clients
capture it (wlr-screencopy), so the program reads every window and the desktop through
its own Wayland connection: the swatch follows the pointer during the drag and the drop
picks with no second click. The virtual pointer drags as a user's hand would. Every case
starts a fresh program and reads the result back from the screen with grim: the swatch
during the drag and after it, the newest held colour and the shades strip. The arguments
are sway_desktop.py's. Exits 0 when every case passed.
"""
import sys

import sway_desktop as desk
from sway_desktop import DESKTOP, HELD_FIRST, HELD_SECOND, NATIVE, RELATED, SWATCH, X11
from sway_desktop import wait_for

AWAY = (300, 300)  # the desktop, where each drag goes first


def pick_from(target):
    def case(pointer, program):
        before = program.state()
        wanted = target["colour"]
        desk.start_drag(pointer, program, AWAY)
        pointer.approach(target["point"])
        # Before the release: the swatch follows the pixel under the arrow's tip.
        wait_for(f"the swatch to show {wanted} during the drag",
                 lambda: program.pixel(SWATCH) == wanted,
                 describe=lambda: f"it shows {program.pixel(SWATCH)}")
        pointer.release()
        wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted)
        after = program.state()
        assert after["swatch"] == wanted, f"the swatch shows {after['swatch']}, not {wanted}"
        assert after["related"] != before["related"], "the shades strip did not change"
        if desk.WHOLE_SCALE:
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
    desk.start_drag(pointer, program, AWAY)
    desk.sway('[app_id="colour-window"]', "move", "absolute", "position",
              *map(str, program.at((100, 140))))
    desk.sway('[app_id="colour-window"]', "focus")
    try:
        wait_for("the native window over ours", lambda: desk.pixel(*point) == wanted)
        # The cursor is in every capture here, so a pixel is read from a frame composed
        # while the pointer was well away from it: the hand passes over the native window
        # beside ours on the way, as a user's does, then ends over our own window.
        pointer.approach((point[0] + 80, point[1]))  # over the native window, off ours
        pointer.approach(point)
        wait_for(f"the swatch to show {wanted} during the drag",
                 lambda: program.pixel(SWATCH) == wanted,
                 describe=lambda: f"it shows {program.pixel(SWATCH)}")
        pointer.release()
        wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted)
    finally:
        desk.sway('[app_id="colour-window"]', "move", "absolute", "position",
                  *map(str, NATIVE["at"]))
        wait_for("the native window back", lambda: desk.pixel(800, 130) == wanted)


def drop_on_own_window_then_click_a_shade(pointer, program):
    # Our own window is read exactly, with no portal: first a drop on the Long: box...
    box = desk.LONG_BOX
    wanted = program.pixel(box)
    assert wanted != program.pixel(SWATCH), "the Long: box has the swatch's colour"
    desk.start_drag(pointer, program, program.at((box[0] - 40, box[1])))
    pointer.approach(program.at(box))
    pointer.release()
    wait_for(f"the drop onto our own window to pick {wanted}",
             lambda: program.pixel(HELD_FIRST) == wanted,
             describe=lambda: f"the newest held colour is {program.pixel(HELD_FIRST)}")
    assert program.pixel(SWATCH) == wanted, "the swatch does not show the dropped colour"

    # ...then a click on one of the shades around it, which the strip keeps.
    strip = program.related()
    shade = strip[150]
    assert shade != wanted, f"no lighter shade in the strip {strip} around {wanted}"
    pointer.click(program.at(RELATED.offset(150, 6)))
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
if desk.WHOLE_SCALE:
    # The strips' narrow columns are filtered at fractional scales.
    CASES.append(("drop onto own window, then its shades strip",
                  drop_on_own_window_then_click_a_shade))


if __name__ == "__main__":
    sys.exit(desk.run(CASES))
