#!/usr/bin/env python3
"""Picks with the real program on a headless GNOME Shell, run inside run-with-gnome.

    picking_test.py PROGRAM NATIVE_WINDOW X11_WINDOW LAYOUT_TOOL SUPPORT_FOLDER

The program runs through XWayland, where X cannot read the screen, so a drop outside its
window asks the desktop portal, whose gnome backend has the Shell show its colour picker; a
second click there picks the pixel, as a user would. The hand is mutter's remote-desktop input,
the eye the Shell's own screenshot call, which it allows only to the owner of the bus name
org.gnome.Screenshot: this script takes that name first. What the program shows is read twice:
its swatch and strips from the screen, its readouts and sliders over AT-SPI. LAYOUT_TOOL is
tintovo_layout_json, SUPPORT_FOLDER holds desktop_test.py. Every case starts a fresh program
and runs once. Exits 0 when every case passed.

Two faults of GNOME 43 shape how a case ends. xdg-desktop-portal-gnome 43.1 frees a pick's
request when it is closed (by Request.Close, or by its client leaving the bus) but still
answers it once the Shell's picker ends, and crashes there; and the Shell's picker stays up,
holding the pointer and keyboard, until it is clicked or cancelled. So whenever a drop may
have opened a picker, a case ends it with Escape before its program goes.
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source folders
PROGRAM, NATIVE_WINDOW, X11_WINDOW, LAYOUT_TOOL, SUPPORT = sys.argv[1:6]
sys.path.insert(0, SUPPORT)
import dbus  # noqa: E402
import dbus.mainloop.glib  # noqa: E402
import desktop_test  # noqa: E402
import gi  # noqa: E402
from desktop_test import poll, wait_for, wait_for_stable  # noqa: E402

gi.require_version("Atspi", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf, GLib  # noqa: E402

Atspi.init()

WIDTH, HEIGHT = 1280, 800  # run-with-gnome's virtual monitor
PORTAL = "/usr/libexec/xdg-desktop-portal"
GNOME_BACKEND = "/usr/libexec/xdg-desktop-portal-gnome"
GNOME_BACKEND_NAME = "org.freedesktop.impl.portal.desktop.gnome"

# Client-area pixels of the program's window, from its layout table.
LAYOUT = desktop_test.Layout.from_tool(LAYOUT_TOOL)
CLIENT_SIZE = LAYOUT.client_size
ARROW_TIP = LAYOUT["Picture1"].drawable.offset(15, 7)  # the arrow picture's black tip
SWATCH = LAYOUT["PicColorDis"].drawable.point()
HELD = LAYOUT["HoldColors"].drawable.offset(0, 6)  # a row through ten 17-pixel swatches
RELATED = LAYOUT["RelatedColors"].drawable.offset(0, 0)
STRIP_WIDTH = LAYOUT["HoldColors"].drawable.width
# Crossed on the way out of the window: the blank right end of the Long readout, or the
# window's own grey where the swatch is white already.
CROSSED = [LAYOUT["Text3"].drawable.offset(84, 6), LAYOUT["Frame1"].rect.offset(146, 4)]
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


def dispatch():
    """Lets the D-Bus filter see what has arrived."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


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


class Remote:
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
        self.pressed = False

    def move(self, point):
        # A pixel aside first: the second motion reaches an X11 surface that the first one
        # only entered, and moves the pointer even if it was at `point` already.
        for x in (point[0] + 1, point[0]):
            self.session.NotifyPointerMotionAbsolute(self.stream, float(x), float(point[1]))

    def press(self):
        self.session.NotifyPointerButton(BTN_LEFT, True)
        self.pressed = True

    def release(self):
        self.session.NotifyPointerButton(BTN_LEFT, False)
        self.pressed = False

    def click(self):
        """Clicks where the pointer is."""
        self.press()
        self.release()

    def key(self, keysym):
        self.session.NotifyKeyboardKeysym(keysym, True)
        self.session.NotifyKeyboardKeysym(keysym, False)

    def stop(self):
        self.session.Stop()


class RestingHand(desktop_test.Hand):
    def nudge(self):
        """A pixel aside and back, as a hand at rest moves."""
        self.jump(self.at)  # Remote.move goes a pixel aside first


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


class Program(desktop_test.PlacedProgram):
    """The real program, once the Shell shows its first frame where X says its window is."""

    def __init__(self, shell):
        self.shell = shell
        super().__init__([PROGRAM], self._shows_first_frame,
                         env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        try:
            self.accessible = Accessible(self.process.pid)
        except BaseException:
            self.stop()
            raise

    def _shows_first_frame(self, origin):
        # The swatch starts in the window's own grey, the arrow in its box.
        image = self.shell.area(*origin, *CLIENT_SIZE)
        at = lambda client: (origin[0] + client[0], origin[1] + client[1])  # noqa: E731
        return image.at(at(SWATCH)) == WINDOW_GREY and image.at(at(ARROW_TIP)) == (0, 0, 0)

    def pixel(self, client):
        return self.shell.pixel(self.at(client))

    def state(self):
        image = self.shell.area(*self.origin, *CLIENT_SIZE)
        shown = {"swatch": image.at(self.at(SWATCH)),
                 "held": image.row(self.at(HELD), STRIP_WIDTH),
                 "related": image.row(self.at(RELATED), STRIP_WIDTH)}
        return shown | self.accessible.read()


def differences(before, after):
    return {key: (before[key], after[key]) if not isinstance(before[key], list)
            else f"{sum(a != b for a, b in zip(before[key], after[key]))} pixels differ"
            for key in before if before[key] != after[key]}


class Portal:
    """What the program asks xdg-desktop-portal for, and what it answers, seen on the bus."""

    def __init__(self, bus):
        self.bus = bus
        self.asked = 0       # PickColor calls
        self.settled = 0     # of them, answered or gone with a portal that was killed
        self._responses = []  # the answers' response codes
        # Calls to the portal and its answers to the program: only a monitor's rule sees them.
        bus.add_match_string("eavesdrop=true,type='method_call',"
                             "interface='org.freedesktop.portal.Screenshot',member='PickColor'")
        bus.add_match_string("eavesdrop=true,type='signal',"
                             "interface='org.freedesktop.portal.Request',member='Response'")
        bus.add_message_filter(self._filter)
        self.restarted = None
        self.backends = []

    def _filter(self, bus, message):
        if message.get_member() == "PickColor" and message.get_type() == 1:  # a method call
            self.asked += 1
        elif message.get_member() == "Response" and message.get_args_list():
            self.settled += 1
            self._responses.append(int(message.get_args_list()[0]))

    def responses(self):
        """The response codes of the portal's answers to the program so far."""
        dispatch()
        return list(self._responses)

    def open_requests(self):
        """How many of the program's picks the portal has not answered yet."""
        dispatch()
        return self.asked - self.settled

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
        dispatch()
        self.settled = self.asked  # nobody is left to answer those

    def start(self, log):
        if self.restarted:
            desktop_test.stop_process(self.restarted, timeout=10)
        # --replace, as a user would, since a client may already have started one on demand.
        self.restarted = subprocess.Popen([PORTAL, "--replace"], stdin=subprocess.DEVNULL,
                                          stdout=log, stderr=subprocess.STDOUT)
        wait_for("xdg-desktop-portal to offer Screenshot again", self.offers_screenshot)

    def backend_lost(self, log):
        """True if the gnome backend has gone, which is then started again for what follows."""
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
            desktop_test.stop_process(process, timeout=10)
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

    def wait_shown(self, hand, why="after the drop"):
        """Waits for the preview at `point`, nudging the pointer a pixel aside and back
        meanwhile as a resting hand does: the Shell 43 picker first previews the pixel under
        the pointer, but a late motion event of the drag may move its preview to where the
        pointer was a moment before, until the pointer moves again. Returns once the preview
        has settled, so that a click picks where the pointer is, not where it was."""
        def shown():
            if self.showing():
                return True
            hand.nudge()
            return False
        wait_for(f"the desktop's colour picker at {self.point} {why}", shown, timeout=15)
        wait_for_stable("the desktop's colour picker's preview", self._square)

    def wait_gone(self):
        wait_for("the desktop's colour picker to close", lambda: not self.showing())


class Session:
    def __init__(self):
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        self.bus = dbus.SessionBus()
        self.shell = Shell(self.bus, os.environ["SESSION_DIR"])
        self.portal = Portal(self.bus)
        self.remote = Remote(self.bus)
        self.hand = RestingHand(self.remote.move, AWAY)
        self.hand.jump(AWAY)
        self.native_target = None
        self.portal_log = open(os.path.join(os.environ["SESSION_DIR"], "portal.log"), "w")


def start_drag(session, program):
    """Presses on the arrow and drags it out of the window across its own pixels, as a hand
    would; returns once the drag is under way outside the window."""
    hand = session.hand
    tip = program.at(ARROW_TIP)
    swatch = program.pixel(SWATCH)
    way_out, crossed = next((point, colour) for point, colour in
                            ((point, program.pixel(point)) for point in CROSSED)
                            if colour != swatch)
    # On a busy machine X may not have the pointer on the window yet: a press then goes
    # nowhere. Wait until X reports it on the arrow's tip.
    hand.approach(tip)

    def on_tip():
        hand.jump(tip)
        return x_pointer_at(tip)
    wait_for("X to see the pointer on the arrow", on_tip)
    session.remote.press()
    # Over its own window the program reads its own pixels, even where X cannot read the screen.
    hand.approach(program.at(way_out))
    wait_for(f"the swatch to follow the pointer over the window to {crossed}",
             lambda: program.pixel(SWATCH) == crossed,
             describe=lambda: f"it shows {program.pixel(SWATCH)}")
    hand.approach(AWAY)
    # Lifted out of its box: the tip's black pixel is gone (the screenshot has no cursor).
    wait_for("the arrow to lift out of its box", lambda: program.pixel(ARROW_TIP) != (0, 0, 0))


def drop_at(session, program, point, why="after the drop"):
    """Drags the arrow to `point` and lets go there; returns the desktop's picker, once up."""
    start_drag(session, program)
    session.hand.approach(point)
    picker = Picker(session.shell, point)
    session.remote.release()
    picker.wait_shown(session.hand, why)
    return picker


def held_after_pick(held, wanted):
    """The held strip once `wanted` is pushed in front: ten 17-pixel swatches, the oldest
    dropped. Before the first pick the strip is plain and every entry black."""
    if held == [WINDOW_GREY] * STRIP_WIDTH:
        held = [(0, 0, 0)] * STRIP_WIDTH
    return [wanted] * 17 + held[:STRIP_WIDTH - 17]


def check_picked(session, program, before, wanted):
    wait_for(f"the swatch to show {wanted}", lambda: program.pixel(SWATCH) == wanted,
             timeout=10, describe=lambda: f"it shows {program.pixel(SWATCH)}; the portal's"
                                          f" answers so far: {session.portal.responses()}")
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
    session.remote.click()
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
    answers = len(session.portal.responses())
    picker = drop_at(session, program, session.native_target)
    session.remote.key(ESCAPE)
    picker.wait_gone()
    wait_for("the portal's answer to the program",
             lambda: session.portal.open_requests() == 0 and
             len(session.portal.responses()) > answers)
    answered = session.portal.responses()[answers:]
    assert answered == [1], f"the portal answered {answered}, not 1 (cancelled)"
    # What the swatch shows once the answer is handled, and everything else, is compared.
    after = wait_for_stable("the program after the cancel", program.state)
    assert len(program.windows()) == 1, "a cancelled pick showed a notice"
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
    session.remote.click()
    picker.wait_gone()
    before = program.state()
    picker = drop_at(session, program, session.native_target,
                     "after a drop once the portal was back")
    session.remote.click()
    picker.wait_gone()
    check_picked(session, program, before, NATIVE["colour"])


def desktop_free(session):
    """True once no pick of the program's is open at the portal and X sees the pointer move,
    which it does not while a picker of the Shell's holds it."""
    if session.portal.open_requests():
        return False
    session.hand.jump(X11["point"])
    return x_pointer_at(X11["point"])


def end_desktop_pickers(session):
    """Ends whatever the case left under way on the desktop, before its program goes: a drag
    is let go, and any picker of the Shell's is cancelled with Escape (the backend answers
    the pick, and its request is never closed under an open picker)."""
    if session.remote.pressed:
        session.remote.release()
        # A drop outside the window asks the portal: give the program time to do so.
        poll(session.portal.open_requests, timeout=3)
    deadline = time.monotonic() + desktop_test.scaled(20)
    while not desktop_free(session):
        if time.monotonic() > deadline:
            raise AssertionError("the desktop's colour picker did not end with Escape; the"
                                 f" portal has {session.portal.open_requests()} pick(s) of the"
                                 " program's open")
        session.remote.key(ESCAPE)
        poll(lambda: desktop_free(session), timeout=2)
    session.hand.jump(AWAY)


def on_desktop(session, case):
    """`case` as one run: whatever it leaves on the desktop ended before its program stops,
    and a backend that crashed during it fails it (and is started again for the next)."""
    def run(program):
        problems = []
        try:
            case(session, program)
        except (AssertionError, dbus.exceptions.DBusException) as failure:
            problems.append(desktop_test.describe_failure(failure))
        try:
            end_desktop_pickers(session)
        except (AssertionError, dbus.exceptions.DBusException) as failure:
            problems.append(desktop_test.describe_failure(failure))
        if session.portal.backend_lost(session.portal_log):
            problems.append("xdg-desktop-portal-gnome died during the case")
        if problems:
            raise AssertionError("; and then ".join(problems))
    return run


CASES = [
    ("native Wayland window", pick_from(NATIVE)),
    ("X11 window", pick_from(X11)),
    ("desktop background", pick_from(DESKTOP)),
    ("cancel with Escape", cancel_with_escape),
    ("portal killed while its picker is up, then started again", portal_killed_while_picking),
]


def show_targets(session):
    """Shows the X11 and the native window to pick from, and waits until the Shell shows
    them; returns their processes."""
    helpers = []
    try:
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
    except BaseException:
        for helper in helpers:
            desktop_test.stop_process(helper)
        raise
    return helpers


def run(cases, before=None):
    """Runs `cases` (name, case(session, program)) on one GNOME session with the targets
    shown, each with a program of its own, once `before(session)` has returned; ends
    everything it started. Returns the exit status."""
    helpers = []
    session = None
    try:
        session = Session()
        if before is not None:
            before(session)
        helpers = show_targets(session)
        return desktop_test.run_cases(
            [(name, on_desktop(session, case)) for name, case in cases],
            start_program=lambda: Program(session.shell))
    finally:
        if session:
            session.portal.stop()
            session.portal_log.close()
            session.remote.stop()
        for helper in helpers:
            desktop_test.stop_process(helper)


def main():
    started = time.monotonic()
    status = run(CASES)
    print(f"({time.monotonic() - started:.1f} s)")
    return status


if __name__ == "__main__":
    sys.exit(main())
