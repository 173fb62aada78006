#!/usr/bin/env python3
"""Picks with the real program on a headless GNOME Shell, run inside run-with-gnome.

    picking_test.py PROGRAM NATIVE_WINDOW X11_WINDOW

The program runs through XWayland, where X cannot read the screen, so a drop outside its
window asks the desktop portal, whose gnome backend has the Shell show its colour picker; a
second click there picks the pixel, as a user would. The hand is mutter's remote-desktop input,
the eye the Shell's own screenshot call, which it allows only to the owner of the bus name
org.gnome.Screenshot: this script takes that name first. What the program shows is read twice:
its swatch and strips from the screen, its readouts and sliders over AT-SPI. Every case starts
a fresh program. Exits 0 when every case passed.
"""
import os
import re
import signal
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
import gi

gi.require_version("Atspi", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf, GLib  # noqa: E402

Atspi.init()

PROGRAM, NATIVE_WINDOW, X11_WINDOW = sys.argv[1:4]
WIDTH, HEIGHT = 1280, 800  # run-with-gnome's virtual monitor
PORTAL = "/usr/libexec/xdg-desktop-portal"
GNOME_BACKEND = "/usr/libexec/xdg-desktop-portal-gnome"
GNOME_BACKEND_NAME = "org.freedesktop.impl.portal.desktop.gnome"

# Client-area pixels of the program's window (its layout at scale 1).
CLIENT_SIZE = (197, 194)
ARROW_TIP = (29, 33)
SWATCH = (28, 112)      # inside PicColorDis' drawable (14, 90) 29 x 45
HELD = (14, 172)        # a row through HoldColors' drawable (14, 166): ten 17-pixel swatches
RELATED = (14, 146)     # RelatedColors' drawable, 170 x 13
# Crossed on the way out of the window: the blank right end of the Long readout, or the
# window's own grey where the swatch is white already.
CROSSED = [(170, 72), (150, 8)]
STRIP_WIDTH = 170
WINDOW_GREY = (239, 239, 239)

# Targets, away from the program's window (it opens at 141, 113) and from the top bar.
NATIVE = {"size": (200, 150), "colour": (0xC8, 0x32, 0x14)}  # mutter centres it
X11 = {"at": (900, 500), "size": (150, 120), "colour": (0x14, 0xC8, 0x64), "point": (975, 560)}
DESKTOP = {"point": (300, 650), "colour": (0x3C, 0x5A, 0x78)}  # run-with-gnome's background
AWAY = (420, 560)  # desktop: where a drag goes first, and where the pointer rests

BTN_LEFT = 0x110
ESCAPE = 0xFF1B
# The Shell's picker shows a preview, a cursor-sized icon, right of and below the pointer: a
# square of this side there tells whether the picker is up.
PICKER_PROBE = 32

# Checks that the program is known to fail, with the fault: they fail the test all the same,
# and say which fault it is.
KNOWN_FAULTS = {
    "cancel": "after the desktop's picker is cancelled the program shows the last pixel of its"
              " own window read on the way out, not the colour from before the drag",
    "dead portal": "a request whose portal died never ends, so later drops ask nothing",
}


class KnownFault(AssertionError):
    pass


class known_fault:
    """Marks the checks inside it: an assertion there fails as that known fault."""

    def __init__(self, key):
        self.reason = KNOWN_FAULTS[key]

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None and issubclass(kind, AssertionError):
            raise KnownFault(f"{value} [known fault: {self.reason}]") from None
        return False


def poll(check, timeout):
    """Calls check() until it returns something truthy, or None after `timeout` seconds; the
    D-Bus filter runs meanwhile."""
    deadline = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(0.02)


def wait_for(what, check, timeout=20.0):
    value = poll(check, timeout)
    if not value:
        raise AssertionError(f"gave up after {timeout:g} s waiting for {what}")
    return value


def readouts_of(colour):
    red, green, blue = colour
    return {"RGB:": f"RGB({red}, {green}, {blue})", "HTML:": "#%02X%02X%02X" % colour,
            "Long:": str(red + 256 * green + 65536 * blue), "Red:": red, "Green:": green,
            "Blue:": blue}


class Image:
    def __init__(self, pixbuf, x, y):
        self.x, self.y = x, y
        self.data = pixbuf.get_pixels()
        self.stride = pixbuf.get_rowstride()
        self.channels = pixbuf.get_n_channels()
        self.width, self.height = pixbuf.get_width(), pixbuf.get_height()

    def at(self, point):
        offset = (point[1] - self.y) * self.stride + (point[0] - self.x) * self.channels
        return tuple(self.data[offset:offset + 3])

    def row(self, start, width):
        return [self.at((start[0] + i, start[1])) for i in range(width)]

    def find(self, colour):
        """The bounding box (left, top, right, bottom) of the pixels of exactly this colour."""
        xs, ys = [], []
        for y in range(self.y, self.y + self.height, 2):
            for x in range(self.x, self.x + self.width, 2):
                if self.at((x, y)) == colour:
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None


class Shell:
    """The Shell's own screenshots: what the compositor shows, without the cursor."""

    def __init__(self, bus, folder):
        owned = bus.request_name("org.gnome.Screenshot", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        assert owned == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, \
            "someone else owns org.gnome.Screenshot"
        self.screenshot = dbus.Interface(
            bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
            "org.gnome.Shell.Screenshot")
        self.file = os.path.join(folder, "area.png")

    def area(self, x, y, width, height):
        done, written = self.screenshot.ScreenshotArea(x, y, width, height, False, self.file)
        assert done, f"the Shell took no screenshot of {width} x {height} at ({x}, {y})"
        return Image(GdkPixbuf.Pixbuf.new_from_file(str(written)), x, y)

    def pixel(self, point):
        return self.area(point[0], point[1], 1, 1).at(point)


class Hand:
    """A pointer and a keyboard of mutter's remote-desktop API. Absolute positions need a
    screen-cast stream of the monitor for their frame of reference; nobody reads its frames."""

    def __init__(self, bus):
        service = "org.gnome.Mutter.RemoteDesktop"
        path = dbus.Interface(bus.get_object(service, "/org/gnome/Mutter/RemoteDesktop"),
                              service).CreateSession()
        session = bus.get_object(service, path)
        self.session = dbus.Interface(session, service + ".Session")
        session_id = session.Get(service + ".Session", "SessionId",
                                 dbus_interface=dbus.PROPERTIES_IFACE)
        cast = "org.gnome.Mutter.ScreenCast"
        cast_path = dbus.Interface(bus.get_object(cast, "/org/gnome/Mutter/ScreenCast"),
                                   cast).CreateSession({"remote-desktop-session-id": session_id})
        cast_session = dbus.Interface(bus.get_object(cast, cast_path), cast + ".Session")
        self.stream = cast_session.RecordMonitor("", {})
        self.session.Start()
        self.at = None
        self.pressed = False

    def move(self, point):
        # The second motion reaches an X11 surface that the first one only entered.
        for x in (point[0] + 1, point[0]):
            self.session.NotifyPointerMotionAbsolute(self.stream, float(x), float(point[1]))
        self.at = point

    def press(self):
        self.session.NotifyPointerButton(BTN_LEFT, True)
        self.pressed = True

    def release(self):
        self.session.NotifyPointerButton(BTN_LEFT, False)
        self.pressed = False

    def click(self):
        """Clicks where the pointer is. In the Shell's picker a motion just before the click
        may pick the picker's own preview: its pick follows the pointer, and may read the
        preview before it has moved on."""
        self.press()
        self.release()

    def key(self, keysym):
        self.session.NotifyKeyboardKeysym(keysym, True)
        self.session.NotifyKeyboardKeysym(keysym, False)

    def stop(self):
        self.session.Stop()


def x_pointer_at(point):
    where = subprocess.run(["xdotool", "getmouselocation"], capture_output=True,
                           text=True).stdout
    return where.startswith(f"x:{point[0]} y:{point[1]} ")


class Accessible:
    """The program's readouts and sliders, as a screen reader gets them over AT-SPI."""

    NAMES = {"RGB:": Atspi.Role.TEXT, "HTML:": Atspi.Role.TEXT, "Long:": Atspi.Role.TEXT,
             "Red:": Atspi.Role.SCROLL_BAR, "Green:": Atspi.Role.SCROLL_BAR,
             "Blue:": Atspi.Role.SCROLL_BAR}

    def __init__(self, pid):
        self.objects = wait_for("the program on the accessibility bus",
                                lambda: self._find(pid))

    def _find(self, pid):
        desktop = Atspi.get_desktop(0)
        desktop.clear_cache()  # and every application's: a late registration shows up
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is None or app.get_process_id() != pid:
                    continue
                found = {}
                pending = [app]
                while pending:
                    obj = pending.pop()
                    name, role = obj.get_name(), obj.get_role()
                    if self.NAMES.get(name) == role:
                        found[name] = obj
                    pending.extend(c for c in (obj.get_child_at_index(j)
                                               for j in range(obj.get_child_count())) if c)
                if len(found) == len(self.NAMES):
                    return found
            except GLib.Error:
                continue  # registered, not yet populated
        return None

    def read(self):
        values = {}
        for name, obj in self.objects.items():
            if self.NAMES[name] == Atspi.Role.TEXT:
                values[name] = obj.get_text(0, -1)
            else:
                values[name] = round(obj.get_current_value())
        return values


class Program:
    """The real program, once the Shell shows its first frame where X says its window is."""

    def __init__(self, shell):
        self.shell = shell
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([PROGRAM], stdin=subprocess.DEVNULL, env=env)
        try:
            self.origin = wait_for("the program's first frame", self._drawn)
            self.accessible = Accessible(self.process.pid)
        except BaseException:
            self.stop()
            raise

    def _drawn(self):
        assert self.process.poll() is None, f"the program exited ({self.process.returncode})"
        windows = self.windows()
        if len(windows) != 1:
            return None
        origin = client_origin(windows[0])
        # Drawn: the swatch starts in the window's own grey, the arrow in its box.
        image = self.shell.area(*origin, *CLIENT_SIZE)
        at = lambda client: (origin[0] + client[0], origin[1] + client[1])
        if image.at(at(SWATCH)) == WINDOW_GREY and image.at(at(ARROW_TIP)) == (0, 0, 0):
            return origin
        return None

    def windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid)], capture_output=True, text=True).stdout
        return found.split()

    def at(self, client):
        return (self.origin[0] + client[0], self.origin[1] + client[1])

    def pixel(self, client):
        return self.shell.pixel(self.at(client))

    def state(self):
        image = self.shell.area(*self.origin, *CLIENT_SIZE)
        shown = {"swatch": image.at(self.at(SWATCH)),
                 "held": image.row(self.at(HELD), STRIP_WIDTH),
                 "related": image.row(self.at(RELATED), STRIP_WIDTH)}
        return shown | self.accessible.read()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def client_origin(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    x = re.search(r"Absolute upper-left X:\s*(-?\d+)", info)
    y = re.search(r"Absolute upper-left Y:\s*(-?\d+)", info)
    assert x and y, f"xwininfo says nothing of window {window}"
    return (int(x.group(1)), int(y.group(1)))


def differences(before, after):
    return {key: (before[key], after[key]) if not isinstance(before[key], list)
            else f"{sum(a != b for a, b in zip(before[key], after[key]))} pixels differ"
            for key in before if before[key] != after[key]}


class Portal:
    """What xdg-desktop-portal answers the program, seen on the bus."""

    def __init__(self, bus):
        self.bus = bus
        self.responses = []
        self.answers = []
        # The answers are signals sent to the program alone: only a monitor's rule sees them.
        bus.add_match_string("eavesdrop=true,type='signal',"
                             "interface='org.freedesktop.portal.Request',member='Response'")
        bus.add_message_filter(self._filter)
        self.restarted = None
        self.backends = []

    def _filter(self, bus, message):
        if message.get_member() == "Response" and message.get_args_list():
            self.responses.append(int(message.get_args_list()[0]))
            self.answers.append(message.get_args_list())

    def owner_pid(self):
        daemon = dbus.Interface(
            self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
            "org.freedesktop.DBus")
        return int(daemon.GetConnectionUnixProcessID("org.freedesktop.portal.Desktop"))

    def offers_screenshot(self):
        if not self.bus.name_has_owner("org.freedesktop.portal.Desktop"):
            return False
        xml = self.bus.get_object("org.freedesktop.portal.Desktop",
                                  "/org/freedesktop/portal/desktop").Introspect(
            dbus_interface=dbus.INTROSPECTABLE_IFACE)
        return "org.freedesktop.portal.Screenshot" in xml

    def kill(self):
        os.kill(self.owner_pid(), signal.SIGKILL)
        wait_for("the portal's name to lose its owner",
                 lambda: not self.bus.name_has_owner("org.freedesktop.portal.Desktop"))

    def start(self, log):
        if self.restarted:
            self.restarted.terminate()
            self.restarted.wait(timeout=10)
        # --replace, as a user would, since a client may already have started one on demand.
        self.restarted = subprocess.Popen([PORTAL, "--replace"], stdin=subprocess.DEVNULL,
                                          stdout=log, stderr=subprocess.STDOUT)
        wait_for("xdg-desktop-portal to offer Screenshot again", self.offers_screenshot)

    def backend_lost(self, log):
        """True if the gnome backend has gone, which is then started again for what follows.
        (Version 43 crashes once the Shell's picker ends after its request was closed.)"""
        if self.bus.name_has_owner(GNOME_BACKEND_NAME):
            return False
        self.backends.append(subprocess.Popen(
            [GNOME_BACKEND], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            env=dict(os.environ, GDK_BACKEND="wayland")))
        wait_for("xdg-desktop-portal-gnome to start again",
                 lambda: self.bus.name_has_owner(GNOME_BACKEND_NAME))
        return True

    def stop(self):
        for process in filter(None, [self.restarted, *self.backends]):
            process.terminate()
            process.wait(timeout=10)
        self.restarted = None
        self.backends = []


class Picker:
    """The Shell's colour picker, seen as its preview beside the pointer at `point`."""

    def __init__(self, shell, point):
        self.shell = shell
        self.point = point
        self.before = self._square()

    def _square(self):
        return bytes(self.shell.area(*self.point, PICKER_PROBE, PICKER_PROBE).data)

    def showing(self):
        return self._square() != self.before

    def wait_shown(self, why="after the drop"):
        wait_for(f"the desktop's colour picker at {self.point} {why}", self.showing, timeout=15)

    def wait_gone(self):
        wait_for("the desktop's colour picker to close", lambda: not self.showing())


class Session:
    def __init__(self):
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        self.bus = dbus.SessionBus()
        self.shell = Shell(self.bus, os.environ["SESSION_DIR"])
        self.portal = Portal(self.bus)
        self.hand = Hand(self.bus)
        self.native_target = None
        self.portal_log = open(os.path.join(os.environ["SESSION_DIR"], "portal.log"), "w")
        self.pickers = []

    def picker_at(self, point):
        """Watches for the desktop's picker at `point`, from what is there now."""
        picker = Picker(self.shell, point)
        self.pickers.append(picker)
        return picker


def start_drag(session, program):
    """Presses on the arrow and drags it out of the window across its own pixels, as a hand
    would; returns once the drag is under way outside the window."""
    tip = program.at(ARROW_TIP)
    swatch = program.pixel(SWATCH)
    way_out, crossed = next((point, colour) for point, colour in
                            ((point, program.pixel(point)) for point in CROSSED)
                            if colour != swatch)
    # On a busy machine X may not have the pointer on the window yet: a press then goes
    # nowhere. Wait until X reports it on the arrow's tip.
    def on_tip():
        session.hand.move(tip)
        return x_pointer_at(tip)
    wait_for("X to see the pointer on the arrow", on_tip)
    session.hand.press()
    # Over its own window the program reads its own pixels, even where X cannot read the screen.
    session.hand.move(program.at(way_out))
    wait_for(f"the swatch to follow the pointer over the window to {crossed}",
             lambda: program.pixel(SWATCH) == crossed)
    session.hand.move(AWAY)
    # Lifted out of its box: the tip's black pixel is gone (the screenshot has no cursor).
    wait_for("the arrow to lift out of its box", lambda: program.pixel(ARROW_TIP) != (0, 0, 0))


def drop_at(session, program, point, why="after the drop"):
    """Drags the arrow to `point` and lets go there; returns the desktop's picker, once up."""
    start_drag(session, program)
    session.hand.move(point)
    picker = session.picker_at(point)
    session.hand.release()
    picker.wait_shown(why)
    return picker


def held_after_pick(held, wanted):
    """The held strip once `wanted` is pushed in front: ten 17-pixel swatches, the oldest
    dropped. Before the first pick the strip is plain and every entry black."""
    if held == [WINDOW_GREY] * STRIP_WIDTH:
        held = [(0, 0, 0)] * STRIP_WIDTH
    return [wanted] * 17 + held[:STRIP_WIDTH - 17]


def check_picked(session, program, before, wanted):
    if not poll(lambda: program.pixel(SWATCH) == wanted, timeout=10):
        raise AssertionError(f"gave up after 10 s waiting for the swatch to show {wanted}: it"
                             f" shows {program.pixel(SWATCH)}; the portal's answers so far:"
                             f" {session.portal.responses}")
    after = program.state()
    assert after["held"][:17] == [wanted] * 17, \
        f"newest held colour {after['held'][0]}, not {wanted}"
    assert after["held"] == held_after_pick(before["held"], wanted), \
        "the held colours did not move on by one"
    assert wanted in after["related"], "the shades strip was not repainted around it"
    assert after["related"] != before["related"], "the shades strip did not change"
    wanted_readouts = readouts_of(wanted)
    shown = {key: after[key] for key in wanted_readouts}
    assert shown == wanted_readouts, f"readouts and sliders show {shown}, not {wanted_readouts}"
    assert len(program.windows()) == 1, "the program showed a notice"


def pick(session, program, point, wanted):
    """A whole pick: drag to `point`, let go, click the same pixel in the desktop's picker, as
    a hand that keeps still would."""
    before = program.state()
    picker = drop_at(session, program, point)
    session.hand.click()
    picker.wait_gone()
    check_picked(session, program, before, wanted)


def pick_from(target):
    def case(session, program):
        point = target["point"] if "point" in target else session.native_target
        pick(session, program, point, target["colour"])
    return case


def cancel_with_escape(session, program):
    # First a colour of its own, so that a cancel showing anything else is seen.
    pick(session, program, X11["point"], X11["colour"])
    before = program.state()
    answers = len(session.portal.responses)
    picker = drop_at(session, program, session.native_target)
    session.hand.key(ESCAPE)
    picker.wait_gone()
    wait_for("the portal's answer to the program",
             lambda: len(session.portal.responses) > answers)
    assert session.portal.responses[answers:] == [1], \
        f"the portal answered {session.portal.responses[answers:]}, not 1 (cancelled)"
    # The swatch may show something else until the answer is handled; what it then shows, and
    # everything else, is compared below.
    poll(lambda: program.pixel(SWATCH) == before["swatch"], timeout=5)
    after = program.state()
    assert len(program.windows()) == 1, "a cancelled pick showed a notice"
    with known_fault("cancel"):
        assert after == before, f"a cancelled pick changed {differences(before, after)}"


def portal_killed_while_picking(session, program):
    # A colour of its own first: a drop that asks the desktop shows it until the answer
    # comes, and the drag must cross pixels of another colour on its way out.
    pick(session, program, X11["point"], X11["colour"])
    picker = drop_at(session, program, DESKTOP["point"])
    session.portal.kill()
    session.portal.start(session.portal_log)
    # The picker the dead portal asked for is still up: the user clicks, and the answer has
    # nowhere to go. Then they try again.
    session.hand.click()
    picker.wait_gone()
    before = program.state()
    with known_fault("dead portal"):
        picker = drop_at(session, program, session.native_target,
                         "after a drop once the portal was back")
    session.hand.click()
    picker.wait_gone()
    check_picked(session, program, before, NATIVE["colour"])


CASES = [
    ("native Wayland window", pick_from(NATIVE)),
    ("X11 window", pick_from(X11)),
    ("desktop background", pick_from(DESKTOP)),
    ("cancel with Escape", cancel_with_escape),
    ("portal killed while its picker is up, then started again", portal_killed_while_picking),
]


def leave_clean(session, program):
    """Ends whatever a failed case left under way, so that the next case starts clean: the
    desktop's picker first, with Escape, since closing the request under it (as the program
    does when it quits) makes the gnome backend crash once the picker ends."""
    if session.hand.pressed:  # the release drops the arrow, which may ask the desktop
        session.picker_at(session.hand.at)
        session.hand.release()
        poll(lambda: any(picker.showing() for picker in session.pickers), timeout=5)
    if any(picker.showing() for picker in session.pickers):
        session.hand.key(ESCAPE)
        wait_for("the desktop's colour picker to close after the case",
                 lambda: not any(picker.showing() for picker in session.pickers))
    session.pickers.clear()
    if program:
        program.stop()
    session.hand.move(AWAY)


def run_case(session, case):
    """Runs one case with a fresh program; returns what failed, or None."""
    program = None
    problem = None
    try:
        program = Program(session.shell)
        case(session, program)
    except (AssertionError, dbus.exceptions.DBusException) as failure:
        problem = failure
    finally:
        leave_clean(session, program)
    if session.portal.backend_lost(session.portal_log):
        lost = "xdg-desktop-portal-gnome died during the case"
        problem = type(problem)(f"{problem}; and {lost}") if problem else AssertionError(lost)
    return problem


def main():
    helpers = []
    session = None
    failures = []
    started = time.monotonic()
    try:
        session = Session()
        x11 = subprocess.Popen(
            [X11_WINDOW, *map(str, X11["at"]), *map(str, X11["size"]),
             "%02x%02x%02x" % X11["colour"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True)
        helpers.append(x11)
        assert x11.stdout.readline().strip() == "ready", "the X11 window did not show"
        native = subprocess.Popen(
            [NATIVE_WINDOW, *map(str, NATIVE["size"]), "%02x%02x%02x" % NATIVE["colour"]],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        helpers.append(native)
        assert native.stdout.readline().strip() == "ready", "the native window did not show"
        # Known colours on the screen before any pick, read by the Shell itself.
        box = wait_for("the native window on the screen",
                       lambda: session.shell.area(0, 0, WIDTH, HEIGHT).find(NATIVE["colour"]))
        session.native_target = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        wait_for("the X11 window on the screen",
                 lambda: session.shell.pixel(X11["point"]) == X11["colour"])
        assert session.shell.pixel(DESKTOP["point"]) == DESKTOP["colour"], \
            "unexpected desktop colour"
        session.hand.move(AWAY)

        for name, case in CASES:
            case_started = time.monotonic()
            problem = run_case(session, case)
            if problem:
                # GNOME Shell 43's picker and its portal backend now and then lose a pick
                # under load (the backend crashes; its picker does not come up): such a
                # case runs once more, with a fresh program, and only a second failure
                # counts. Both are printed.
                print(f"again after: {name}: {problem}", flush=True)
                problem = run_case(session, case)
            if problem:
                failures.append((name, problem))
                print(f"FAILED: {name}: {problem}", flush=True)
            else:
                print(f"ok: {name} ({time.monotonic() - case_started:.1f} s)", flush=True)
    finally:
        if session:
            session.portal.stop()
            session.portal_log.close()
            session.hand.stop()
        for helper in helpers:
            helper.stdin.close()
            try:
                helper.wait(timeout=5)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
    known = sum(isinstance(problem, KnownFault) for _, problem in failures)
    print(f"{len(CASES) - len(failures)} of {len(CASES)} cases passed"
          + (f", {known} failed on known faults only" if known else "")
          + f" ({time.monotonic() - started:.1f} s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
