#!/usr/bin/env python3
"""The live swatch on a headless GNOME Shell with Tintovo's pixel reader extension enabled,
run inside run-with-gnome --extension gnome-shell-extension/pixel-reader:

    live_test.py PROGRAM NATIVE_WINDOW X11_WINDOW LAYOUT_TOOL SUPPORT_FOLDER

The program reads the Shell's pixels through the extension while the arrow is dragged: the
swatch follows the pointer over a native Wayland window, an X11 window and the desktop before
the release, and the drop picks there with no second click, the desktop portal never asked.
Once the extension is disabled (mid-drag, or before the program starts) the drop asks the
portal as without it, and the Shell's picker takes the second click. The session, the hand and
the eye are picking_test.py's. Every case starts a fresh program and runs once; the cases that
disable the extension come last. Exits 0 when every case passed.
"""
import sys

sys.dont_write_bytecode = True  # nothing written into the source folders
import dbus  # noqa: E402
import picking_test as gnome  # noqa: E402
import desktop_test  # noqa: E402  (on the path picking_test puts it)
from picking_test import (DESKTOP, NATIVE, SWATCH, X11, check_picked, drop_at,  # noqa: E402
                          start_drag, wait_for)

EXTENSION = "pixel-reader@tintovo.quarnel.example"
READER_NAME = "example.quarnel.Tintovo.ShellPixels"


def reader_owned(session):
    return session.bus.name_has_owner(READER_NAME)


def disable_extension(session):
    extensions = dbus.Interface(session.bus.get_object("org.gnome.Shell", "/org/gnome/Shell"),
                                "org.gnome.Shell.Extensions")
    extensions.DisableExtension(EXTENSION)
    wait_for("the pixel reader to leave the bus", lambda: not reader_owned(session))


def swatch_follows(session, program, point, colour):
    wait_for(f"the swatch to show {colour} under the pointer at {point} before the release",
             lambda: program.pixel(SWATCH) == colour,
             describe=lambda: f"it shows {program.pixel(SWATCH)}")


def check_dropped(session, program, before, asked, wanted):
    """The drop picked `wanted` at once: the swatch showed it already, so the held strip
    tells when the drop was taken in. The portal was never asked."""
    wait_for(f"the drop to hold {wanted}",
             lambda: program.state()["held"][:17] == [wanted] * 17,
             describe=lambda: f"the newest held colour is {program.state()['held'][0]}")
    check_picked(session, program, before, wanted)
    gnome.dispatch()
    assert session.portal.asked == asked, "the drop asked the desktop portal"


def live_pick(target):
    """Drags over the target, sees the swatch follow there mid-drag, and lets go: the colour
    is picked at once, and the portal is never asked."""
    def case(session, program):
        assert reader_owned(session), "the pixel reader is not on the bus"
        point = target["point"] if "point" in target else session.native_target
        before = program.state()
        asked = session.portal.asked
        start_drag(session, program)
        session.hand.approach(point)
        swatch_follows(session, program, point, target["colour"])
        session.remote.release()
        check_dropped(session, program, before, asked, target["colour"])
    return case


def follows_everywhere(session, program):
    """One drag over all three, the swatch following each in turn, dropped on the last."""
    before = program.state()
    asked = session.portal.asked
    start_drag(session, program)
    for point, colour in ((session.native_target, NATIVE["colour"]),
                          (X11["point"], X11["colour"]), (DESKTOP["point"], DESKTOP["colour"])):
        session.hand.approach(point)
        swatch_follows(session, program, point, colour)
    session.remote.release()
    check_dropped(session, program, before, asked, DESKTOP["colour"])


RADIUS = 5  # the magnifier shows the 11 x 11 pixels around the one picked


def magnifier_place():
    """The magnifier window's rectangle on X's root, or None while it is not shown."""
    return desktop_test.x_window_place("-name", desktop_test.MAGNIFIER)


def magnifier_cells(session, place):
    """The colours at the centres of the magnifier's 11 x 11 cells, as the Shell shows them:
    they fill a square inside a dark frame at the window's top."""
    x, y, width, _ = place
    image = session.shell.area(x, y, width, width)
    middle = y + width // 2
    border = 0
    while border < width // 4 and max(image.at((x + border, middle))) < 40:
        border += 1
    cell = (width - 2 * border) / (2 * RADIUS + 1)
    assert cell >= 4, f"no cells in a magnifier {width} pixels wide with a {border} frame"
    return [[image.at((int(x + border + (i + 0.5) * cell), int(y + border + (j + 0.5) * cell)))
             for i in range(2 * RADIUS + 1)] for j in range(2 * RADIUS + 1)]


def window_corner(session, inside, colour):
    """The top-left pixel of the window of `colour` around `inside`, as the Shell shows it."""
    row = session.shell.area(0, inside[1], inside[0] + 1, 1).row((0, inside[1]), inside[0] + 1)
    column = session.shell.area(inside[0], 0, 1, inside[1] + 1)
    left = next(x for x in range(inside[0], -1, -1) if x == 0 or row[x - 1] != colour)
    top = next(y for y in range(inside[1], -1, -1)
               if y == 0 or column.at((inside[0], y - 1)) != colour)
    return (left, top)


def magnifier_shows_the_area(session, program):
    """Over an X11 window's corner the magnifier shows the Shell's pixels around the one
    picked, the window's and the desktop's; it covers neither the pointer nor those pixels
    in what it shows (it never shows itself), and the drop takes the centre's colour."""
    point = window_corner(session, X11["point"], X11["colour"])
    point = (point[0] + 2, point[1] + 2)
    reference = session.shell.area(point[0] - RADIUS, point[1] - RADIUS, 2 * RADIUS + 1,
                                   2 * RADIUS + 1)
    wanted = [[reference.at((point[0] + dx, point[1] + dy)) for dx in range(-RADIUS, RADIUS + 1)]
              for dy in range(-RADIUS, RADIUS + 1)]
    assert wanted[RADIUS][RADIUS] == X11["colour"] and wanted[0][0] != X11["colour"], \
        f"{point} is not beside the X11 window's corner: {wanted}"
    before = program.state()
    asked = session.portal.asked
    start_drag(session, program)
    session.hand.approach(point)
    seen = {}

    def shows_area():
        seen["place"] = magnifier_place()
        if seen["place"] is None:
            return False
        seen["cells"] = magnifier_cells(session, seen["place"])
        return seen["cells"] == wanted
    wait_for(f"the magnifier to show the area around {point}", shows_area,
             describe=lambda: f"at {seen.get('place')} it shows {seen.get('cells')}")
    left, top, width, height = seen["place"]
    assert not (left <= point[0] < left + width and top <= point[1] < top + height), \
        f"the magnifier at {seen['place']} covers the pointer"
    session.remote.release()
    check_dropped(session, program, before, asked, X11["colour"])
    wait_for("the magnifier to go", lambda: magnifier_place() is None)


def portal_pick_after(session, program, point, wanted, why):
    """Drops at `point` and clicks it in the Shell's picker, which must have opened."""
    before = program.state()
    picker = drop_at(session, program, point, why)
    session.remote.click()
    picker.wait_gone()
    check_picked(session, program, before, wanted)


def disabled_mid_drag(session, program):
    # A colour of its own first, so that the fallback's drop crosses pixels of another colour.
    live_pick(X11)(session, program)
    before = program.state()
    start_drag(session, program)
    session.hand.approach(X11["point"])
    swatch_follows(session, program, X11["point"], X11["colour"])
    disable_extension(session)
    # The drag goes on without the reader; the drop asks the desktop's picker.
    picker = gnome.Picker(session.shell, session.native_target)
    session.hand.approach(session.native_target)
    session.remote.release()
    picker.wait_shown(session.hand, "after a drop once the extension was disabled")
    assert program.process.poll() is None, "the program exited"
    session.remote.click()
    picker.wait_gone()
    check_picked(session, program, before, NATIVE["colour"])
    # And the next drag too.
    portal_pick_after(session, program, DESKTOP["point"], DESKTOP["colour"],
                      "after the next drop")


def disabled_before_start(session, program):
    assert not reader_owned(session), "the pixel reader is still on the bus"
    portal_pick_after(session, program, X11["point"], X11["colour"],
                      "with the extension disabled")


CASES = [
    ("live over a native Wayland window, dropped there", live_pick(NATIVE)),
    ("live over an X11 window, dropped there", live_pick(X11)),
    ("live over the desktop background, dropped there", live_pick(DESKTOP)),
    ("live over all three in one drag", follows_everywhere),
    ("the magnifier shows the area around an X11 window's corner", magnifier_shows_the_area),
    ("extension disabled mid-drag: the drop asks the portal", disabled_mid_drag),
    ("extension disabled before the start: the drop asks the portal", disabled_before_start),
]


def main():
    return gnome.run(CASES, before=lambda session: wait_for(
        "the pixel reader on the bus", lambda: reader_owned(session)))


if __name__ == "__main__":
    sys.exit(main())
