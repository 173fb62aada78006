#!/usr/bin/env python3
"""A stand-in for xdg-desktop-portal on a private session bus, for the D-Bus client's tests.

    fake_portal.py colour R G B        answers PickColor with (R, G, B), each 0..1
    fake_portal.py delay S R G B       the same, S seconds later
    fake_portal.py cancel              answers response 1 (the user cancelled)
    fake_portal.py failure             answers response 2
    fake_portal.py no-screenshot       owns the portal's name without the Screenshot interface

It prints "ready" once it owns org.freedesktop.portal.Desktop, then one line
"asked PARENT TOKEN" per PickColor call, and runs until killed.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SCREENSHOT = "org.freedesktop.portal.Screenshot"
REQUEST = "org.freedesktop.portal.Request"


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Screenshot(dbus.service.Object):
    def __init__(self, bus, answer):
        super().__init__(bus, PATH)
        self.bus = bus
        self.answer = answer

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def PickColor(self, parent, options, sender=None):
        token = str(options.get("handle_token", "t"))
        print(f"asked {parent} {token}", flush=True)
        path = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"
        request = Request(self.bus, path)
        delay, response, results = self.answer
        GLib.timeout_add(int(delay * 1000), lambda: request.Response(response, results) and False)
        return dbus.ObjectPath(path)


class Other(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="", out_signature="u")
    def Version(self):
        return 1


def main():
    args = sys.argv[1:]
    mode = args[0] if args else ""
    colour = lambda values: {"color": dbus.Struct([dbus.Double(float(v)) for v in values],
                                                  signature="ddd", variant_level=1)}
    answers = {
        "colour": lambda: (0, 0, colour(args[1:4])),
        "delay": lambda: (float(args[1]), 0, colour(args[2:5])),
        "cancel": lambda: (0, 1, dbus.Dictionary({}, signature="sv")),
        "failure": lambda: (0, 2, dbus.Dictionary({}, signature="sv")),
    }
    if mode not in answers and mode != "no-screenshot":
        sys.exit(__doc__)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if mode == "no-screenshot":
        service = Other(bus, PATH)
    else:
        service = Screenshot(bus, answers[mode]())
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
