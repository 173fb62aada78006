#!/usr/bin/env python3
"""The pixel reader extension on a headless GNOME Shell, run inside run-with-gnome with
--extension (installed in the session's user extensions folder and enabled).

    pixel_reader_test.py METADATA NATIVE_WINDOW X11_WINDOW SUPPORT_FOLDER

METADATA is the extension's metadata.json, for its uuid; SUPPORT_FOLDER holds desktop_test.py.

The hand is mutter's remote-desktop pointer. The reads must give a native window's, an X11 window's and the desktop's exact
colours, an area exact cell by cell across a window's corner and clipped at the screen's
edge, and never the cursor, which the Shell's own screenshot shows there. Reads away from the
pointer, out of range, of the wrong types or of other methods are refused, a flood of reads
is answered or refused but never harms the Shell, and once the extension is disabled its name
leaves the bus (and comes back when it is enabled again). Exits 0 when every case passed.
"""
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source folders
METADATA, NATIVE_WINDOW, X11_WINDOW, SUPPORT = sys.argv[1:5]
sys.path.insert(0, SUPPORT)
import desktop_test  # noqa: E402
import gi  # noqa: E402
from desktop_test import wait_for  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

with open(METADATA) as metadata:
    UUID = json.load(metadata)["uuid"]
NAME = "example.quarnel.Tintovo.ShellPixels"
PATH = "/example/quarnel/Tintovo/ShellPixels"
INTERFACE = "example.quarnel.Tintovo.PixelReader"
ERROR = INTERFACE + ".Error."

WIDTH, HEIGHT = 1280, 800  # run-with-gnome's virtual monitor
REACH = 4
NATIVE = {"size": (200, 150), "colour": (0xC8, 0x32, 0x14)}  # mutter centres it
X11 = {"at": (900, 500), "size": (150, 120), "colour": (0x14, 0xC8, 0x64)}
DESKTOP = (0x3C, 0x5A, 0x78)  # run-with-gnome's background
DESKTOP_POINT = (300, 650)

BUS = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(name, path, interface, method, args=None, reply=None, timeout=5000):
    return BUS.call_sync(name, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NO_AUTO_START, timeout, None)


def read(method, *args, signature="(ii)"):
    """Calls the reader; returns (answer, None) or (None, the D-Bus error's name)."""
    try:
        return call(NAME, PATH, INTERFACE, method, GLib.Variant(signature, args)).unpack(), None
    except GLib.Error as error:
        return None, Gio.DBusError.get_remote_error(error)


def pixel(point):
    answer, error = read("ReadPixel", *point)
    assert error is None, f"ReadPixel{point} failed: {error}"
    return tuple(answer)


def area(point):
    answer, error = read("ReadArea", *point)
    assert error is None, f"ReadArea{point} failed: {error}"
    left, top, width, height, rgb = answer
    rgb = bytes(rgb)
    assert len(rgb) == width * height * 3, f"{len(rgb)} bytes for {width} x {height}"
    cells = {(left + i % width, top + i // width): tuple(rgb[3 * i:3 * i + 3])
             for i in range(width * height)}
    return (left, top, width, height), cells


def owned(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,))).unpack()[0]


class Remote:
    """A pointer of mutter's remote-desktop API; absolute positions need a screen-cast
    stream of the monitor for their frame of reference, whose frames nobody reads."""

    def __init__(self):
        service = "org.gnome.Mutter.RemoteDesktop"
        path, = call(service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession",
                     None, "(o)").unpack()
        self.session = lambda method, args=None, reply=None: call(
            service, path, service + ".Session", method, args, reply)
        session_id = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (service + ".Session", "SessionId")),
                          "(v)").unpack()[0]
        cast = "org.gnome.Mutter.ScreenCast"
        cast_path, = call(cast, "/org/gnome/Mutter/ScreenCast", cast, "CreateSession",
                          GLib.Variant("(a{sv})", ({"remote-desktop-session-id":
                                                    GLib.Variant("s", session_id)},)),
                          "(o)").unpack()
        self.stream, = call(cast, cast_path, cast + ".Session", "RecordMonitor",
                            GLib.Variant("(sa{sv})", ("", {})), "(o)").unpack()
        self.session("Start")
        self.at = (-100, -100)  # not yet known

    def move(self, point):
        """Puts the pointer at `point` and waits until the Shell has it there. X knows the
        pointer only over X windows, so the reader itself tells: by way of a point out of
        reach of both the last position and `point`, which the Shell has once a read there
        is no longer refused as away from the pointer, then `point` the same way."""
        parking = next(p for p in PARKING if all(
            max(abs(p[0] - q[0]), abs(p[1] - q[1])) > 2 * REACH for q in (self.at, point)))
        for target in (parking, point):
            self.session("NotifyPointerMotionAbsolute",
                         GLib.Variant("(sdd)", (self.stream, float(target[0]),
                                                float(target[1]))))
            wait_for(f"the pointer at {target}", lambda: at_pointer(target))
        self.at = point

    def stop(self):
        self.session("Stop")


# Where the pointer waits on its way: away from the windows and from each other.
PARKING = [(100, 400), (200, 400)]


def at_pointer(point):
    """True once the Shell has the pointer within reach of `point`."""
    _, error = read("ReadPixel", *point)
    return error != ERROR + "NotAtPointer"


class ShellScreenshot:
    """The Shell's own screenshot call, which it allows only to the owner of
    org.gnome.Screenshot: this script takes that name."""

    def __init__(self):
        owner = Gio.bus_own_name_on_connection(BUS, "org.gnome.Screenshot",
                                               Gio.BusNameOwnerFlags.DO_NOT_QUEUE, None, None)
        assert owner, "could not ask for org.gnome.Screenshot"
        wait_for("org.gnome.Screenshot", lambda: owned("org.gnome.Screenshot"))
        self.file = os.path.join(os.environ["SESSION_DIR"], "screen.png")

    def with_cursor(self, point, side):
        """The side x side square centred on `point` of a whole-screen shot with the
        cursor."""
        done, written = call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                             "org.gnome.Shell.Screenshot", "Screenshot",
                             GLib.Variant("(bbs)", (True, False, self.file)), "(bs)").unpack()
        assert done, "the Shell took no screenshot"
        half = side // 2
        return cells_of(written, (0, 0), (point[0] - half, point[1] - half, side, side))

    def area(self, box):
        """The cells of `box` (left, top, width, height) as the Shell's own screenshot of
        that area has them."""
        done, written = call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                             "org.gnome.Shell.Screenshot", "ScreenshotArea",
                             GLib.Variant("(iiiibs)", (*box, False, self.file)),
                             "(bs)").unpack()
        assert done, f"the Shell took no screenshot of {box}"
        return cells_of(written, box[:2], box)


def cells_of(file, origin, box):
    """The pixels of `box` (screen coordinates) in the PNG `file`, whose top-left pixel is
    the screen's `origin`."""
    image = GdkPixbuf.Pixbuf.new_from_file(file)
    data, stride = image.get_pixels(), image.get_rowstride()
    channels = image.get_n_channels()

    def at(x, y):
        offset = (y - origin[1]) * stride + (x - origin[0]) * channels
        return tuple(data[offset:offset + 3])
    left, top, width, height = box
    return {(x, y): at(x, y) for y in range(top, top + height)
            for x in range(left, left + width)}


def expected_cells(box, colour_at):
    left, top, width, height = box
    return {(x, y): colour_at((x, y)) for y in range(top, top + height)
            for x in range(left, left + width)}


def mismatches(cells, expected):
    wrong = {p: (cells.get(p), want) for p, want in expected.items() if cells.get(p) != want}
    return f"{len(wrong)} cells differ, e.g. {dict(list(wrong.items())[:4])}" if wrong else ""


def case_windows_and_desktop(remote, screenshot, native_centre, _program):
    """One pixel over each: exactly the colour shown there."""
    for what, point, colour in (("native window", native_centre, NATIVE["colour"]),
                                ("X11 window", (975, 560), X11["colour"]),
                                ("desktop", DESKTOP_POINT, DESKTOP)):
        remote.move(point)
        got = pixel(point)
        assert got == colour, f"{what} at {point}: read {got}, shown {colour}"
        # At the edge of the reach too.
        edge = (point[0] + REACH, point[1] - REACH)
        assert pixel(edge) == colour, f"{what} at {edge}: read {pixel(edge)}"


def case_area_across_a_corner(remote, screenshot, native_centre, _program):
    """The 11 x 11 area over the X11 window's top-left corner, cell by cell as the Shell's
    own screenshot has it (mutter shades the desktop beside the window), the window's cells
    exactly its colour."""
    left, top = X11["at"]
    point = (left + 2, top + 3)
    remote.move(point)
    box, cells = area(point)
    assert box == (point[0] - 5, point[1] - 5, 11, 11), f"area {box}"
    problem = mismatches(cells, screenshot.area(box))
    assert not problem, f"the area over the corner, against the Shell's screenshot: {problem}"
    inside = {p: X11["colour"] for p in cells if p[0] >= left and p[1] >= top}
    assert len(inside) == 8 * 9, f"{len(inside)} cells of the window"
    problem = mismatches(cells, inside)
    assert not problem, f"the window's part of the area: {problem}"
    assert all(cells[p] != X11["colour"] for p in cells if p not in inside), \
        "the window's colour outside the window"


def case_area_clipped_at_the_edge(remote, screenshot, native_centre, _program):
    """Near the screen's bottom-left corner only the part on the screen comes back."""
    point = (2, HEIGHT - 2)
    remote.move(point)
    box, cells = area(point)
    assert box == (0, HEIGHT - 7, 8, 7), f"area {box}"
    problem = mismatches(cells, expected_cells(box, lambda p: DESKTOP))
    assert not problem, f"the clipped area: {problem}"


def case_no_cursor(remote, screenshot, native_centre, _program):
    """Over the desktop, where the Shell draws its cursor, the reads show the desktop."""
    remote.move(DESKTOP_POINT)
    shot = screenshot.with_cursor(DESKTOP_POINT, 11)
    assert any(c != DESKTOP for c in shot.values()), \
        "the Shell's own screenshot shows no cursor at the pointer either"
    box, cells = area(DESKTOP_POINT)
    problem = mismatches(cells, expected_cells(box, lambda p: DESKTOP))
    assert not problem, f"the area under the cursor: {problem}"
    assert pixel(DESKTOP_POINT) == DESKTOP


# (method, arguments, signature, the error expected), the pointer at DESKTOP_POINT.
REFUSED = [
    ("ReadPixel", (DESKTOP_POINT[0] + REACH + 1, DESKTOP_POINT[1]), "(ii)", "NotAtPointer"),
    ("ReadPixel", (DESKTOP_POINT[0], DESKTOP_POINT[1] - REACH - 1), "(ii)", "NotAtPointer"),
    ("ReadArea", (DESKTOP_POINT[0] - REACH - 1, DESKTOP_POINT[1]), "(ii)", "NotAtPointer"),
    ("ReadPixel", (975, 560), "(ii)", "NotAtPointer"),
    ("ReadArea", (10, 10), "(ii)", "NotAtPointer"),
    ("ReadPixel", (-1, 0), "(ii)", "OutOfRange"),
    ("ReadPixel", (0, -2**31), "(ii)", "OutOfRange"),
    ("ReadArea", (WIDTH, 0), "(ii)", "OutOfRange"),
    ("ReadArea", (0, HEIGHT), "(ii)", "OutOfRange"),
    ("ReadPixel", (2**31 - 1, 2**31 - 1), "(ii)", "OutOfRange"),
    ("ReadPixel", DESKTOP_POINT, "(uu)", "org.freedesktop.DBus.Error.InvalidArgs"),
    ("ReadPixel", (float(DESKTOP_POINT[0]), float(DESKTOP_POINT[1])), "(dd)",
     "org.freedesktop.DBus.Error.InvalidArgs"),
    ("ReadArea", ("300", "650"), "(ss)", "org.freedesktop.DBus.Error.InvalidArgs"),
    ("ReadPixel", (DESKTOP_POINT[0],), "(i)", "org.freedesktop.DBus.Error.InvalidArgs"),
    ("ReadArea", (*DESKTOP_POINT, 1), "(iii)", "org.freedesktop.DBus.Error.InvalidArgs"),
    ("ReadArea", (), "()", "org.freedesktop.DBus.Error.InvalidArgs"),
    ("ReadScreen", (0, 0), "(ii)", "org.freedesktop.DBus.Error.UnknownMethod"),
    ("Screenshot", (True, False, "/dev/null"), "(bbs)",
     "org.freedesktop.DBus.Error.UnknownMethod"),
]


def case_refusals(remote, screenshot, native_centre, _program):
    remote.move(DESKTOP_POINT)
    wrong = []
    for method, args, signature, expected in REFUSED:
        answer, error = read(method, *args, signature=signature)
        name = expected if "." in expected else ERROR + expected
        if error != name:
            wrong.append(f"{method}{signature}{args}: {answer or error}, not {name}")
    assert not wrong, "; ".join(wrong)
    # Still reading, at the pointer.
    assert pixel(DESKTOP_POINT) == DESKTOP


def case_flood(remote, screenshot, native_centre, _program):
    """A hundred reads at once: each answered with the colour or refused as busy; the
    Shell goes on."""
    remote.move(DESKTOP_POINT)
    loop = GLib.MainLoop()
    outcomes = []

    def done(connection, result, method):
        try:
            outcomes.append((method, connection.call_finish(result).unpack()))
        except GLib.Error as error:
            outcomes.append((method, Gio.DBusError.get_remote_error(error)))
        if len(outcomes) == 100:
            loop.quit()
    for i in range(100):
        method = ("ReadPixel", "ReadArea")[i % 2]
        BUS.call(NAME, PATH, INTERFACE, method, GLib.Variant("(ii)", DESKTOP_POINT), None,
                 Gio.DBusCallFlags.NO_AUTO_START, 20000, None, done, method)
    loop.run()
    busy = ERROR + "Busy"
    strange = [o for o in outcomes if o[1] != busy and not (
        (o[0] == "ReadPixel" and tuple(o[1]) == DESKTOP) or
        (o[0] == "ReadArea" and len(o[1]) == 5 and set(o[1][4]) <= set(DESKTOP)))]
    assert not strange, f"{len(strange)} odd answers, e.g. {strange[:3]}"
    assert any(o[1] != busy for o in outcomes), "every read was refused as busy"
    assert pixel(DESKTOP_POINT) == DESKTOP


def case_disabled_leaves_the_bus(remote, screenshot, native_centre, _program):
    """Disabled, the name is gone and nothing answers; enabled again, it reads again."""
    extensions = ("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions")
    remote.move(DESKTOP_POINT)
    try:
        call(*extensions, "DisableExtension", GLib.Variant("(s)", (UUID,)))
        wait_for("the reader to leave the bus", lambda: not owned(NAME))
        answer, error = read("ReadPixel", *DESKTOP_POINT)
        assert error == "org.freedesktop.DBus.Error.NameHasNoOwner", \
            f"a disabled reader answered: {answer or error}"
    finally:
        call(*extensions, "EnableExtension", GLib.Variant("(s)", (UUID,)))
    wait_for("the reader back on the bus", lambda: owned(NAME))
    assert pixel(DESKTOP_POINT) == DESKTOP


def main():
    wait_for("the reader on the bus", lambda: owned(NAME))
    x11 = subprocess.Popen([X11_WINDOW, *map(str, X11["at"]), *map(str, X11["size"]),
                            "%02x%02x%02x" % X11["colour"]],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    native = subprocess.Popen([NATIVE_WINDOW, *map(str, NATIVE["size"]),
                               "%02x%02x%02x" % NATIVE["colour"]],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    remote = Remote()
    screenshot = ShellScreenshot()
    try:
        for tool in (x11, native):
            assert tool.stdout.readline().strip() == "ready", "a window did not come up"
        # Mutter centres the native window; its centre is the screen's. Both windows
        # count once the Shell's own screenshot shows them.
        native_centre = (WIDTH // 2, HEIGHT // 2)
        for what, point, colour in (("native", native_centre, NATIVE["colour"]),
                                    ("X11", (975, 560), X11["colour"])):
            wait_for(f"the {what} window on the screen",
                     lambda: screenshot.area((*point, 1, 1))[point] == colour)
        cases = [("windows and desktop", case_windows_and_desktop),
                 ("area across a corner", case_area_across_a_corner),
                 ("area clipped at the edge", case_area_clipped_at_the_edge),
                 ("no cursor", case_no_cursor),
                 ("refusals", case_refusals),
                 ("flood", case_flood),
                 ("disabled leaves the bus", case_disabled_leaves_the_bus)]
        # No program here: each case has the reader, the pointer and the windows.
        status = desktop_test.run_cases(cases, start_program=lambda: None,
                                        context=(remote, screenshot, native_centre))
    finally:
        remote.stop()
        for tool in (x11, native):
            desktop_test.stop_process(tool)
    return status


if __name__ == "__main__":
    sys.exit(main())
