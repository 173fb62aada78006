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
from picking_test import (DESKTOP, NATIVE, SWATCH, X11, check_picked, desktop_test,  # noqa: E402
                          drop_at, on_desktop, start_drag, wait_for)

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
    ("extension disabled mid-drag: the drop asks the portal", disabled_mid_drag),
    ("extension disabled before the start: the drop asks the portal", disabled_before_start),
]


def main():
    helpers = []
    session = None
    try:
        session = gnome.Session()
        wait_for("the pixel reader on the bus", lambda: reader_owned(session))
        helpers = gnome.show_targets(session)
        status = desktop_test.run_cases(
            [(name, on_desktop(session, case)) for name, case in CASES],
            start_program=lambda: gnome.Program(session.shell))
    finally:
        if session:
            session.portal.stop()
            session.portal_log.close()
            session.remote.stop()
        for helper in helpers:
            desktop_test.stop_process(helper)
    return status


if __name__ == "__main__":
    sys.exit(main())
