"""The sway desktop as the picking and aids tests see it, run inside run-with-sway.

    TEST.py PROGRAM TOOLS_FOLDER LAYOUT_TOOL SUPPORT_FOLDER SCALE

PROGRAM is the real program, TOOLS_FOLDER holds the tools built beside these tests
(wayland_virtual_pointer, wayland_native_window, wayland_x11_window), LAYOUT_TOOL is
tintovo_layout_json and SUPPORT_FOLDER holds desktop_test.py. The output's scale is
SCALE, its logical size always 1024 x 768. The program runs through XWayland; grim
reads the screen as the compositor shows it, swaymsg places windows, xdotool says
where X has the pointer, and the virtual pointer is the user's hand.
"""
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source folders
PROGRAM, TOOLS, LAYOUT_TOOL, SUPPORT, SCALE = (*sys.argv[1:5], float(sys.argv[5]))
sys.path.insert(0, SUPPORT)
import desktop_test  # noqa: E402
from desktop_test import Hand, wait_for  # noqa: E402,F401  (the tests' own names for them)

# At a fractional scale the compositor filters every edge of our window, so only the
# insides of uniform areas keep their exact colour there.
WHOLE_SCALE = SCALE == int(SCALE)
WIDTH, HEIGHT = 1024, 768

# Client-area pixels of the program's window, from its layout table.
LAYOUT = desktop_test.Layout.from_tool(LAYOUT_TOOL)
ARROW_TIP = LAYOUT["Picture1"].drawable.offset(15, 7)  # the arrow picture's black tip
SWATCH = LAYOUT["PicColorDis"].drawable.point()
HELD = LAYOUT["HoldColors"].drawable  # ten 17-pixel swatches, newest first
HELD_FIRST = HELD.offset(8, 6)
HELD_SECOND = HELD.offset(25, 6)
RELATED = LAYOUT["RelatedColors"].drawable
LONG_BOX = LAYOUT["Text3"].drawable.offset(64, 10)  # the Long: box, right of its text
PROGRAM_AT = (20, 20)
WINDOW_GREY = (239, 239, 239)

NATIVE = {"at": (700, 60), "size": (200, 150), "colour": (0xC8, 0x32, 0x14)}
X11 = {"at": (700, 420), "size": (150, 120), "colour": (0x14, 0xC8, 0x64)}
DESKTOP = {"point": (420, 700), "colour": (0x3C, 0x5A, 0x78)}  # run-with-sway's background
REST = (WIDTH - 5, HEIGHT - 5)  # where the pointer waits between cases


def ppm_pixels(ppm):
    magic, size, depth, data = ppm.split(b"\n", 3)
    assert magic == b"P6" and depth == b"255", f"grim gave no plain PPM: {ppm[:20]!r}"
    width, height = map(int, size.split())
    return width, height, data


def row(x, y, width):
    """The logical pixels (x, y) to (x + width - 1, y) as the compositor shows them: grim
    gives the output's physical pixels, so each is the physical one at its centre."""
    ppm = subprocess.run(["grim", "-g", f"{x},{y} {width}x1", "-t", "ppm", "-"],
                         check=True, capture_output=True).stdout
    physical, _, data = ppm_pixels(ppm)
    picked = [min(physical - 1, int((i + 0.5) * physical / width)) for i in range(width)]
    return [tuple(data[3 * i:3 * i + 3]) for i in picked]


def pixel(x, y):
    return row(x, y, 1)[0]


class Frame:
    """One whole-output capture by grim: the output's physical pixels."""

    def __init__(self):
        ppm = subprocess.run(["grim", "-t", "ppm", "-"], check=True, capture_output=True).stdout
        self.width, self.height, self.data = ppm_pixels(ppm)
        assert self.width == round(WIDTH * SCALE), f"grim's capture is {self.width} wide"

    def at(self, x, y):
        """The physical pixel (x, y); None off the output."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])


def sway(*command):
    return subprocess.run(["swaymsg", *command], check=True, capture_output=True, text=True).stdout


def windows(node=None):
    node = node or json.loads(sway("-t", "get_tree"))
    if node.get("pid"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from windows(child)


def x_pointer():
    """Where X has the pointer."""
    where = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                           text=True).stdout
    fields = dict(line.split("=", 1) for line in where.split())
    return int(fields["X"]), int(fields["Y"])


class Pointer(Hand):
    """The virtual pointer, moved as a hand moves it (desktop_test.Hand)."""

    def __init__(self):
        self.process = subprocess.Popen([os.path.join(TOOLS, "wayland_virtual_pointer"),
                                         str(WIDTH), str(HEIGHT)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        super().__init__(self._move_to, REST)
        self.jump(REST)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == "ok", f"virtual pointer: {line!r} gave {answer!r}"

    def _move_to(self, point):
        # The second motion reaches an X11 surface that the first one only entered.
        self.send(f"move {point[0] + 1} {point[1]}")
        self.send(f"move {point[0]} {point[1]}")

    def step(self, point):
        """One motion to `point`: a hand's small step along a way."""
        self.send(f"move {point[0]} {point[1]}")
        self.at = tuple(point)

    def press(self):
        self.send("press")

    def release(self):
        self.send("release")

    def click(self, point):
        self.approach(point)
        self.press()
        self.release()

    def stop(self):
        desktop_test.stop_process(self.process)


class Program:
    """The real program, moved to PROGRAM_AT once sway has mapped its window."""

    def __init__(self):
        self.process = subprocess.Popen([PROGRAM], stdin=subprocess.DEVNULL)
        pid = self.process.pid
        wait_for("the program's window", lambda: any(w["pid"] == pid for w in windows()),
                 describe=self.exit_status)
        sway(f"[pid={pid}]", "move", "absolute", "position", *map(str, PROGRAM_AT))
        wait_for("the program's window in place",
                 lambda: any(w["pid"] == pid and (w["rect"]["x"], w["rect"]["y"]) == PROGRAM_AT
                             for w in windows()))
        # Drawn: the swatch starts in the window's own grey, unlike anything behind it.
        wait_for("the program's first frame", lambda: self.pixel(SWATCH) == WINDOW_GREY)

    def exit_status(self):
        code = self.process.poll()
        return "it is still running" if code is None else f"it exited with {code}"

    def at(self, client):
        return (PROGRAM_AT[0] + client[0], PROGRAM_AT[1] + client[1])

    def pixel(self, client):
        return pixel(*self.at(client))

    def related(self):
        return row(*self.at(RELATED.offset(0, 0)), RELATED.width)

    def state(self):
        return {"swatch": self.pixel(SWATCH), "held": self.pixel(HELD_FIRST),
                "related": self.related()}

    def windows(self):
        return [w for w in windows() if w["pid"] == self.process.pid]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=desktop_test.scaled(5))


def start_drag(pointer, program, away):
    """Presses on the arrow and moves to `away`; returns once the drag is under way."""
    tip = program.at(ARROW_TIP)
    pointer.approach(tip)
    # On a busy machine X may not have the pointer on the window yet: a press then
    # goes nowhere. Wait until X reports it on the arrow's tip.
    wait_for("X to see the pointer on the arrow", lambda: x_pointer() == tip,
             describe=lambda: f"X has it at {x_pointer()}")
    pointer.press()
    pointer.approach(away)
    # Lifted out of its box: the tip's black pixel is gone (the pointer, which the
    # capture draws, is elsewhere now).
    wait_for("the arrow to lift out of its box", lambda: program.pixel(ARROW_TIP) != (0, 0, 0))


def colour_window(tool, place, size, colour, *, native):
    """Starts one of the test's colour windows and returns it once it shows."""
    args = [*map(str, size), "%02x%02x%02x" % colour]
    if not native:
        args = [*map(str, place)] + args
    window = subprocess.Popen([os.path.join(TOOLS, tool), *args], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    assert window.stdout.readline().strip() == "ready", f"{tool} did not show"
    if native:
        sway('[app_id="colour-window"]', "move", "absolute", "position", *map(str, place))
    return window


def run(cases, extra_windows=(), before=None):
    """Brings up the scene (the native and the X11 colour window, and `extra_windows`:
    (place, size, colour) of more X11 ones), the pointer, and `before()`'s own helper
    (it returns something with stop(), or None); then runs the cases, each with a fresh
    program. Returns the exit status."""
    helpers = []
    pointer = None
    try:
        if before is not None:
            helpers.append(before())
        helpers.append(colour_window("wayland_native_window", NATIVE["at"], NATIVE["size"],
                                     NATIVE["colour"], native=True))
        for place, size, colour in [(X11["at"], X11["size"], X11["colour"]), *extra_windows]:
            helpers.append(colour_window("wayland_x11_window", place, size, colour,
                                         native=False))
        pointer = Pointer()
        # XWayland sets up its pointer only once the seat has one: until X reports the
        # virtual pointer over the X11 window, a press could go nowhere.
        inside_x11 = (770, 480)
        pointer.approach(inside_x11)
        wait_for("XWayland to see the pointer", lambda: x_pointer() == inside_x11,
                 describe=lambda: f"X has it at {x_pointer()}")
        # Known colours on the screen before any pick, read by the compositor itself.
        wait_for("the native window", lambda: pixel(800, 130) == NATIVE["colour"])
        wait_for("the X11 window", lambda: pixel(*inside_x11) == X11["colour"])
        for place, size, colour in extra_windows:
            centre = (place[0] + size[0] // 2, place[1] + size[1] // 2)
            wait_for(f"the window at {place}", lambda: pixel(*centre) == colour)
        assert pixel(*DESKTOP["point"]) == DESKTOP["colour"], "unexpected desktop colour"

        def after_each():
            # A case that failed mid-drag may have left the button down.
            pointer.release()
            pointer.approach(REST)
        return desktop_test.run_cases(cases, Program, context=(pointer,), after_each=after_each)
    finally:
        if pointer:
            pointer.stop()
        for helper in helpers:
            if isinstance(helper, subprocess.Popen):
                desktop_test.stop_process(helper)
            elif helper is not None:
                helper.stop()
