#!/usr/bin/env python3
"""Picks with the real program on a headless KWin, run inside run-with-kwin.

    picking_test.py PROGRAM SCREEN_AREA POINTER NATIVE_WINDOW X11_WINDOW LAYOUT_TOOL
                    SUPPORT_FOLDER SCALE XWAYLAND_SCALE

The program runs through XWayland, where X cannot read the screen. KWin lets programs that a
desktop file declares capture it (org.kde.KWin.ScreenShot2): the session has such a file for
PROGRAM, so during a drag the swatch follows the pointer over every window and the desktop,
and the drop picks with no second click. A copy of PROGRAM that no desktop file names is
refused, and its drop asks the desktop portal: a fake one here, which answers with a colour of
its own. SCREEN_AREA (kwin_screen_area, which has a desktop file too) is the eye: KWin's own
capture, without the cursor. POINTER (kwin_fake_input_pointer, whose desktop file asks for
KWin's fake input) is the hand: it moves KWin's own pointer, which KWin draws into its frames
and XWayland follows, as a mouse does; xdotool says where X has it. The output is 1280 x 800
logical pixels at SCALE; XWayland's root has XWAYLAND_SCALE of its pixels to a logical one
each way (run-with-kwin --xwayland-scale), and every point here is the root's. Each case starts a fresh program and
runs once. Exits 0 when every case passed.
"""
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source folders
PROGRAM, SCREEN_AREA, POINTER, NATIVE_WINDOW, X11_WINDOW, LAYOUT_TOOL, SUPPORT = sys.argv[1:8]
SCALE = int(sys.argv[8])
XS = int(sys.argv[9])  # root pixels a logical pixel, each way


def snap(point):
    """The root pixel nearest `point` that X can have the pointer on: KWin keeps its pointer
    on whole logical pixels for XWayland, so with XS root pixels to one X sees every XS-th."""
    return tuple(c // XS * XS for c in point)
sys.path.insert(0, SUPPORT)
import desktop_test  # noqa: E402
from desktop_test import wait_for  # noqa: E402

FAKE_PORTAL = os.path.join(os.path.dirname(SUPPORT), "portal", "fake_portal.py")

# Client-area pixels of the program's window, from its layout table.
LAYOUT = desktop_test.Layout.from_tool(LAYOUT_TOOL)
ARROW_TIP = LAYOUT["Picture1"].drawable.offset(15, 7)  # the arrow picture's black tip
SWATCH = LAYOUT["PicColorDis"].drawable.point()
HELD_FIRST = LAYOUT["HoldColors"].drawable.offset(8, 6)  # the newest of the held colours

X11 = {"at": (900, 80), "size": (150, 120), "colour": (0x14, 0xC8, 0x64),
       "point": snap((975, 140))}
NATIVE = {"size": (200, 150), "colour": (0xC8, 0x32, 0x14)}  # KWin places it
DESKTOP = {"point": (1200 * XS, 720 * XS), "colour": (0, 0, 0)}  # KWin alone shows black
# What the fake portal answers, each channel from 0 to 1, and as the program shows it.
PORTAL_COLOUR = ("0.2", "0.4", "0.6")
PORTAL_PICK = (51, 102, 153)
REST = (1270 * XS, 790 * XS)  # where the pointer waits between cases


def physical_area(x, y, width, height):
    """The physical pixels of the logical area as KWin shows them, row by row, and their
    width and height."""
    lines = subprocess.run([SCREEN_AREA, str(x), str(y), str(width), str(height)], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    physical_width, physical_height = map(int, lines[0].split())
    rows = [[None if word.startswith("-") else tuple(bytes.fromhex(word))
             for word in line.split()] for line in lines[1:]]
    return rows, physical_width, physical_height


def area(x, y, width, height):
    """The root pixels of the area as KWin shows them: each the physical pixel under its
    centre."""
    left, top = x // XS, y // XS
    right, bottom = -(-(x + width) // XS), -(-(y + height) // XS)
    rows, physical_width, _ = physical_area(left, top, right - left, bottom - top)
    per_logical = physical_width // (right - left)

    def under(root, origin):
        return int(((root + 0.5) / XS - origin) * per_logical)
    return [[rows[under(y + j, top)][under(x + i, left)] for i in range(width)]
            for j in range(height)]


def pixel(point):
    return area(point[0], point[1], 1, 1)[0][0]


def find(colour, step=8):
    """A root point well inside the largest patch of `colour` on the screen, from a coarse
    look."""
    grid = area(0, 0, 1280 * XS, 800 * XS)
    hits = [(x, y) for y in range(0, 800 * XS, step) for x in range(0, 1280 * XS, step)
            if grid[y][x] == colour]
    if not hits:
        return None
    xs, ys = sorted(x for x, _ in hits), sorted(y for _, y in hits)
    return (xs[len(xs) // 2], ys[len(ys) // 2])


def dark(colour):
    """The arrow's black tip, which KWin's filtering greys at scale 2 (it scales XWayland's
    windows up itself)."""
    return colour is not None and max(colour) < 100


def x_pointer():
    where = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                           text=True, check=True).stdout
    fields = dict(line.split("=", 1) for line in where.split())
    return int(fields["X"]), int(fields["Y"])


class Pointer(desktop_test.Hand):
    """KWin's pointer, moved and pressed through its fake input."""

    def __init__(self):
        self.process = subprocess.Popen([POINTER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        super().__init__(self._move_to, REST)
        self.jump(REST)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == "ok", f"fake input: {line!r} gave {answer!r}"

    def _move_to(self, point):
        # KWin's pointer moves in its logical pixels, XS root pixels each way (see snap). A
        # pixel aside first: the second motion reaches an X11 surface that the first one only entered.
        for x in (point[0] + XS, point[0]):
            self.send(f"move {x / XS:g} {point[1] / XS:g}")

    def press(self):
        self.send("press")

    def release(self):
        self.send("release")

    def stop(self):
        self.process.stdin.close()
        desktop_test.stop_process(self.process)


class Program(desktop_test.PlacedProgram):
    """The real program, once KWin shows its first frame where X says its window is."""

    def __init__(self, path=PROGRAM):
        super().__init__([path], self._shows_first_frame)

    @staticmethod
    def _shows_first_frame(origin):
        # The arrow in its box, the swatch in a grey of KDE's palette.
        at = lambda client: (origin[0] + client[0], origin[1] + client[1])  # noqa: E731
        swatch = pixel(at(SWATCH))
        return swatch is not None and not dark(swatch) and dark(pixel(at(ARROW_TIP)))

    def pixel(self, client):
        return pixel(self.at(client))


def start_drag(pointer, program, away):
    """Presses on the arrow and moves to `away`; returns once the drag is under way."""
    tip = snap(program.at(ARROW_TIP))
    pointer.approach(tip)
    wait_for("X to see the pointer on the arrow", lambda: x_pointer() == tip,
             describe=lambda: f"X has it at {x_pointer()}")
    pointer.press()
    pointer.approach(away)
    # Lifted out of its box: the tip's black pixel is gone.
    wait_for("the arrow to lift out of its box", lambda: not dark(program.pixel(ARROW_TIP)))


def pick_from(target):
    """The swatch follows the pointer onto `target` before the release; the drop picks it
    with no second click and no portal."""
    def case(pointer, portal, program):
        wanted = target["colour"]
        start_drag(pointer, program, DESKTOP["point"] if target is not DESKTOP else X11["point"])
        pointer.approach(target["point"])
        wait_for(f"the swatch to show {wanted} during the drag",
                 lambda: program.pixel(SWATCH) == wanted,
                 describe=lambda: f"it shows {program.pixel(SWATCH)}")
        pointer.release()
        wait_for(f"the drop to pick {wanted}", lambda: program.pixel(HELD_FIRST) == wanted,
                 describe=lambda: f"the newest held colour is {program.pixel(HELD_FIRST)}")
        assert program.pixel(SWATCH) == wanted, "the swatch changed after the drop"
        assert portal.asked() == 0, "the drop asked the portal"
        assert len(program.windows()) == 1, "the program showed a notice"
    return case


RADIUS = 5  # the magnifier shows the 11 x 11 physical pixels around the one picked
CORNER = snap((X11["at"][0] + 1, X11["at"][1] + 2))  # the X11 window's top-left corner


def expected_area(point):
    """The 11 x 11 physical pixels around the one under root pixel `point`'s centre, as
    KWin shows them now, row by row."""
    reach = RADIUS // SCALE + 2
    left, top = point[0] // XS - reach, point[1] // XS - reach
    rows, _, _ = physical_area(left, top, 2 * reach + 1, 2 * reach + 1)
    cx = int(((point[0] + 0.5) / XS - left) * SCALE)
    cy = int(((point[1] + 0.5) / XS - top) * SCALE)
    return [[rows[cy + dy][cx + dx] for dx in range(-RADIUS, RADIUS + 1)]
            for dy in range(-RADIUS, RADIUS + 1)]


def magnifier_cells():
    """The colours at the centres of the magnifier's 11 x 11 cells, or None while it is not
    shown. The cells fill a square inside a black frame at the window's top."""
    place = desktop_test.x_window_place("-name", desktop_test.MAGNIFIER)
    if place is None:
        return None
    x, y, width, _ = place
    shown = area(x, y, width, width)
    # Its side is 11 cells and a frame either side, the frame an eighth of a cell (the
    # desktop here is as black as the frame, so the frame cannot be told by its colour).
    cell = width // (2 * RADIUS + 1)
    border = (width - (2 * RADIUS + 1) * cell) // 2
    assert cell >= 3, f"no cells in a magnifier {width} pixels wide"
    return [[shown[int(border + (j + 0.5) * cell)][int(border + (i + 0.5) * cell)]
             for i in range(2 * RADIUS + 1)] for j in range(2 * RADIUS + 1)]


def magnifier_over_a_corner(pointer, portal, program):
    """Mid-drag over a window's corner, the magnifier shows the physical pixels around the
    one picked, the window's and the desktop's, and its centre is the swatch's colour."""
    wanted = expected_area(CORNER)
    assert len({c for line in wanted for c in line}) >= 2, "the corner shows one colour"
    start_drag(pointer, program, DESKTOP["point"])
    pointer.approach(CORNER)
    seen = {}

    def shows_area():
        seen["cells"] = magnifier_cells()
        return seen["cells"] == wanted
    wait_for(f"the magnifier to show the pixels around {CORNER}", shows_area,
             describe=lambda: f"X has the pointer at {x_pointer()}; it shows "
                              f"{seen.get('cells')}, not {wanted}")
    assert program.pixel(SWATCH) == X11["colour"], "the swatch is not the corner's pixel"
    pointer.release()
    wait_for("the drop to pick the corner's pixel",
             lambda: program.pixel(HELD_FIRST) == X11["colour"])
    assert portal.asked() == 0, "the drop asked the portal"


def refused_copy_asks_the_portal(pointer, portal, program):
    """A copy that no desktop file names: KWin refuses it, so the swatch keeps the colour
    from before the drag and the drop asks the portal, whose colour is picked."""
    start_drag(pointer, program, DESKTOP["point"])
    pointer.approach(X11["point"])
    pointer.release()
    wait_for("the drop to ask the portal", lambda: portal.asked() == 1)
    wait_for(f"the portal's colour {PORTAL_PICK} to be picked",
             lambda: program.pixel(HELD_FIRST) == PORTAL_PICK,
             describe=lambda: f"the newest held colour is {program.pixel(HELD_FIRST)}")
    assert program.pixel(SWATCH) == PORTAL_PICK, "the swatch does not show the portal's pick"
    assert len(program.windows()) == 1, "the program showed a notice"
    assert program.process.poll() is None, "the program exited"


class FakePortal:
    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", FAKE_PORTAL, "colour",
                                         *PORTAL_COLOUR], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready", "the fake portal did not start"
        os.set_blocking(self.process.stdout.fileno(), False)
        self.calls = 0

    def asked(self):
        """PickColor calls since the last reset()."""
        for line in self.process.stdout.readlines():
            self.calls += line.startswith("asked ")
        return self.calls

    def reset(self):
        self.asked()
        self.calls = 0

    def stop(self):
        desktop_test.stop_process(self.process)


def main():
    helpers = []
    try:
        x11 = subprocess.Popen([X11_WINDOW, *map(str, X11["at"]), *map(str, X11["size"]),
                                "%02x%02x%02x" % X11["colour"]], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
        helpers.append(x11)
        assert x11.stdout.readline().strip() == "ready", "the X11 window did not show"
        native = subprocess.Popen([NATIVE_WINDOW, *map(str, NATIVE["size"]),
                                   "%02x%02x%02x" % NATIVE["colour"]], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        helpers.append(native)
        assert native.stdout.readline().strip() == "ready", "the native window did not show"
        NATIVE["point"] = wait_for("the native window on the screen",
                                   lambda: find(NATIVE["colour"]))
        wait_for("the X11 window on the screen", lambda: pixel(X11["point"]) == X11["colour"])
        assert pixel(DESKTOP["point"]) == DESKTOP["colour"], "unexpected desktop colour"
        portal = FakePortal()
        helpers.append(portal)
        pointer = Pointer()
        helpers.append(pointer)
        # XWayland learns of the pointer only over an X11 surface: until X reports it over the
        # X11 window, a press could go nowhere.
        pointer.approach(X11["point"])
        wait_for("XWayland to see the pointer", lambda: x_pointer() == X11["point"],
                 describe=lambda: f"X has it at {x_pointer()}")
        pointer.approach(REST)

        # A copy of the program in a folder of its own, which no desktop file names.
        unnamed = os.path.join(os.environ["SESSION_DIR"], "unnamed", "tintovo")
        os.makedirs(os.path.dirname(unnamed))
        shutil.copy2(PROGRAM, unnamed)
        cases = [("x11 window", pick_from(X11)), ("native window", pick_from(NATIVE)),
                 ("desktop", pick_from(DESKTOP)),
                 ("magnifier over a corner", magnifier_over_a_corner),
                 ("refused copy asks the portal", refused_copy_asks_the_portal)]

        def start(name):
            portal.reset()
            return Program(unnamed if name.startswith("refused") else PROGRAM)
        names = iter(name for name, _ in cases)

        def after_each():
            pointer.release()  # a case that failed mid-drag may have left the button down
            pointer.approach(REST)
        return desktop_test.run_cases(cases, lambda: start(next(names)),
                                      context=(pointer, portal), after_each=after_each)
    finally:
        for helper in reversed(helpers):
            if isinstance(helper, subprocess.Popen):
                desktop_test.stop_process(helper)
            else:
                helper.stop()


if __name__ == "__main__":
    sys.exit(main())
