#!/usr/bin/env python3
"""A stand-in for KWin's area capture (org.kde.KWin.ScreenShot2) on a private session bus,
for the capture client's tests.

    fake_kwin.py colour RRGGBB SCALE    answers CaptureArea with the area filled with RRGGBB,
                                        SCALE physical pixels a logical one each way
    fake_kwin.py slow RRGGBB            the same at scale 1, each reply 0.3 s late
    fake_kwin.py refuse                 fails every call with NoAuthorized, as KWin does for a
                                        program that no desktop file declares
    fake_kwin.py short                  replies with a layout, then writes half its bytes
    fake_kwin.py bad-layout             replies with a stride too small for the width
    fake_kwin.py leave RRGGBB           answers one call, then leaves the bus

It prints "ready" once it owns the name, then "asked X Y WIDTH HEIGHT CURSOR NATIVE" per call,
and runs until killed.
"""
import os
import struct
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.kde.KWin.ScreenShot2"
PATH = "/org/kde/KWin/ScreenShot2"
FORMAT_ARGB32_PREMULTIPLIED = 6


class NotAuthorised(dbus.DBusException):
    _dbus_error_name = "org.kde.KWin.ScreenShot2.Error.NoAuthorized"


def write_all(fd, data):
    with os.fdopen(fd, "wb") as pipe:
        pipe.write(data)


class ScreenShot(dbus.service.Object):
    def __init__(self, bus, mode, args, loop):
        super().__init__(bus, PATH)
        self.mode, self.args, self.loop = mode, args, loop

    @dbus.service.method(NAME, in_signature="iiuua{sv}h", out_signature="a{sv}",
                         async_callbacks=("reply", "error"))
    def CaptureArea(self, x, y, width, height, options, pipe, reply, error):
        print(f"asked {x} {y} {width} {height} {bool(options.get('include-cursor'))} "
              f"{bool(options.get('native-resolution'))}", flush=True)
        fd = pipe.take()
        if self.mode == "refuse":
            os.close(fd)
            error(NotAuthorised("The process is not authorized to take a screenshot"))
            return
        scale = int(self.args[1]) if self.mode == "colour" else 1
        colour = int(self.args[0], 16) if self.args else 0x808080
        w, h = width * scale, height * scale
        stride = w * 4 if self.mode != "bad-layout" else w * 2
        data = struct.pack("<I", 0xFF000000 | colour) * (w * h)
        if self.mode == "short":
            data = data[:len(data) // 2]
        results = {"type": "raw", "format": dbus.UInt32(FORMAT_ARGB32_PREMULTIPLIED),
                   "width": dbus.UInt32(w), "height": dbus.UInt32(h),
                   "stride": dbus.UInt32(stride), "scale": dbus.Double(scale)}

        def answer():
            reply(results)
            # KWin writes from a thread of its own after the reply.
            threading.Thread(target=write_all, args=(fd, data), daemon=True).start()
            if self.mode == "leave":
                GLib.timeout_add(50, self.loop.quit)
            return False
        if self.mode == "slow":
            GLib.timeout_add(300, answer)
        else:
            answer()


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    name = dbus.service.BusName(NAME, bus)
    ScreenShot(bus, mode, args, loop)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
