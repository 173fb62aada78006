#!/usr/bin/env python3
"""A stand-in for xdg-desktop-portal on a private session bus, for the D-Bus client's tests.

    fake_portal.py colour R G B        answers PickColor with (R, G, B), each 0..1
    fake_portal.py delay S R G B       the same, S seconds later
    fake_portal.py cancel              answers response 1 (the user cancelled)
    fake_portal.py failure             answers response 2
    fake_portal.py no-screenshot       owns the portal's name without the Screenshot interface
    fake_portal.py shape SIGNATURE     answers with a Response of another signature:
                                       ua{ss}, u, ia{sv}, or "" for an empty body
    fake_portal.py silent              replies to PickColor and never answers
    fake_portal.py late R G B          leaves each request unanswered until the next
                                       PickColor, which first answers the request before it
                                       anyway (white), then answers its own with (R, G, B)
    fake_portal.py late-error R G B    holds the first PickColor unreplied; the next one
                                       replies, then fails the held call, then answers its
                                       own request with (R, G, B)
    fake_portal.py release             replies, then gives up the portal's name and stays
    fake_portal.py exit                replies, then leaves the bus
    fake_portal.py no-reply            never replies to PickColor
    fake_portal.py forged R G B        another client sends Responses on the request's path
                                       (white, and an a{ss} body), then the portal answers
    fake_portal.py other-path R G B    replies with a request path of its own choosing and
                                       answers there once the client listens on it
    fake_portal.py own-path R G B      ignores handle_token: replies with a request path of
                                       its own choosing and answers there at once
    fake_portal.py own-path-first R G B
                                       the same, but answers there before it replies

It prints "ready" once it owns org.freedesktop.portal.Desktop, then one line
"asked PARENT TOKEN" per PickColor call and "closed TOKEN" per Request.Close, and
runs until killed.
"""
import os
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SCREENSHOT = "org.freedesktop.portal.Screenshot"
REQUEST = "org.freedesktop.portal.Request"
DBUS = ("org.freedesktop.DBus", "/org/freedesktop/DBus")


def colour(values):
    return {"color": dbus.Struct([dbus.Double(float(v)) for v in values], signature="ddd",
                                 variant_level=1)}


WHITE = colour([1, 1, 1])

# The bodies of Responses with a signature other than the portal's (u, a{sv}).
SHAPES = {
    "ua{ss}": [dbus.UInt32(0), dbus.Dictionary({"color": "#ffffff"}, signature="ss")],
    "u": [dbus.UInt32(0)],
    "ia{sv}": [dbus.Int32(0), dbus.Dictionary(WHITE, signature="sv")],
    "": [],
}


def respond(connection, path, signature, body):
    """Sends a Response of any signature from `connection`, as dbus-python's
    decorators cannot."""
    message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
    if signature:
        message.append(*body, signature=signature)
    connection.send_message(message)


class Request(dbus.service.Object):
    def __init__(self, bus, path, token):
        super().__init__(bus, path)
        self.bus = bus
        self.path = path
        self.token = token

    def answer(self, response, results):
        respond(self.bus, self.path, "ua{sv}", [dbus.UInt32(response),
                                                dbus.Dictionary(results, signature="sv")])

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        print(f"closed {self.token}", flush=True)


class Screenshot(dbus.service.Object):
    def __init__(self, bus, mode, args):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.args = args
        self.requests = []
        self.unanswered = []  # the error callbacks of calls not replied to

    def answer_later(self, seconds, request, response, results):
        GLib.timeout_add(int(seconds * 1000),
                         lambda: request.answer(response, results) and False)

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def PickColor(self, parent, options, sender=None, reply=None, error=None):
        token = str(options.get("handle_token", "t"))
        print(f"asked {parent} {token}", flush=True)
        mode, args = self.mode, self.args
        if mode == "no-reply" or (mode == "late-error" and not self.unanswered):
            self.unanswered.append(error)
            return
        prefix = f"{PATH}/request/{sender[1:].replace('.', '_')}/"
        own = mode in ("other-path", "own-path", "own-path-first")
        path = prefix + (f"chosen{len(self.requests) + 1}" if own else token)
        request = Request(self.bus, path, token)
        previous = self.requests[-1] if self.requests else None
        self.requests.append(request)
        if mode == "other-path":
            self.answer_when_listened(request, colour(args[0:3]))
        if mode == "own-path-first":
            request.answer(0, colour(args[0:3]))
        reply(dbus.ObjectPath(path))
        if mode == "own-path":
            request.answer(0, colour(args[0:3]))

        empty = dbus.Dictionary({}, signature="sv")
        if mode == "colour":
            self.answer_later(0, request, 0, colour(args[0:3]))
        elif mode == "delay":
            self.answer_later(float(args[0]), request, 0, colour(args[1:4]))
        elif mode == "cancel":
            self.answer_later(0, request, 1, empty)
        elif mode == "failure":
            self.answer_later(0, request, 2, empty)
        elif mode == "shape":
            GLib.idle_add(lambda: respond(self.bus, path, args[0], SHAPES[args[0]]) and False)
        elif mode == "late" and previous is not None:
            previous.answer(0, WHITE)
            self.answer_later(0, request, 0, colour(args[0:3]))
        elif mode == "late-error":
            late = dbus.DBusException("too late", name="org.freedesktop.DBus.Error.Failed")
            self.unanswered.pop()(late)
            self.answer_later(0, request, 0, colour(args[0:3]))
        elif mode == "release":
            GLib.idle_add(lambda: self.bus.release_name(NAME) and False)
        elif mode == "exit":
            GLib.idle_add(lambda: (self.bus.flush(), os._exit(0)))
        elif mode == "forged":
            self.forge(path)
            self.answer_later(0, request, 0, colour(args[0:3]))

    def forge(self, path):
        other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        respond(other, path, "ua{sv}", [dbus.UInt32(0), dbus.Dictionary(WHITE, signature="sv")])
        respond(other, path, "ua{ss}", SHAPES["ua{ss}"])
        # The bus answers this call after it has passed on both signals, so they
        # reach the client before the portal's own answer.
        other.call_blocking(*DBUS, "org.freedesktop.DBus", "GetId", "", ())
        other.close()

    def answer_when_listened(self, request, results):
        # A monitor, started before the reply names the path, sees the client's
        # AddMatch as the bus adds it, so an answer sent after that cannot miss it.
        monitor = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        rule = "type='method_call',interface='org.freedesktop.DBus',member='AddMatch'"

        def on_message(_, message):
            if (message.get_member() == "AddMatch"
                    and f"path='{request.path}'" in str(message.get_args_list()[0])):
                GLib.idle_add(lambda: request.answer(0, results) and False)
            return dbus.lowlevel.HANDLER_RESULT_HANDLED

        monitor.add_message_filter(on_message)
        monitor.call_blocking(*DBUS, "org.freedesktop.DBus.Monitoring", "BecomeMonitor", "asu",
                              ([rule], 0))
        self.monitor = monitor


class Other(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="", out_signature="u")
    def Version(self):
        return 1


MODES = {  # the number of arguments each takes
    "colour": 3, "delay": 4, "cancel": 0, "failure": 0, "no-screenshot": 0, "shape": 1,
    "silent": 0, "late": 3, "late-error": 3, "release": 0, "exit": 0, "no-reply": 0, "forged": 3,
    "other-path": 3, "own-path": 3, "own-path-first": 3,
}


def main():
    mode, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    if MODES.get(mode) != len(args) or (mode == "shape" and args[0] not in SHAPES):
        sys.exit(__doc__)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if mode == "no-screenshot":
        service = Other(bus, PATH)
    else:
        service = Screenshot(bus, mode, args)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
