#!/usr/bin/env python3
"""What a read through the GNOME Shell pixel reader extension costs a D-Bus client, run
inside tests/gnome/run-with-gnome --extension gnome-shell-extension/pixel-reader:

    pixel_reader_bench.py [READS]

The pointer rests over the desktop (mutter's remote-desktop pointer puts it there); each
read is a blocking call, one after the other, as a drag's tick would make it. Prints the
median and 90th percentile of one pixel, of the 11 x 11 area, and of the 121 single-pixel
reads within reach one after the other (what the area would cost without ReadArea).
"""
import statistics
import sys
import time

from gi.repository import Gio, GLib

NAME = "example.quarnel.Tintovo.ShellPixels"
PATH = "/example/quarnel/Tintovo/ShellPixels"
INTERFACE = "example.quarnel.Tintovo.PixelReader"
POINT = (300, 650)
READS = int(sys.argv[1]) if len(sys.argv) > 1 else 500

BUS = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(name, path, interface, method, args=None, reply=None):
    return BUS.call_sync(name, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NO_AUTO_START, 10000, None)


def read(method, point):
    return call(NAME, PATH, INTERFACE, method, GLib.Variant("(ii)", point))


def put_pointer(point):
    service = "org.gnome.Mutter.RemoteDesktop"
    path, = call(service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession",
                 None, "(o)").unpack()
    session_id = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", (service + ".Session", "SessionId")),
                      "(v)").unpack()[0]
    cast = "org.gnome.Mutter.ScreenCast"
    cast_path, = call(cast, "/org/gnome/Mutter/ScreenCast", cast, "CreateSession",
                      GLib.Variant("(a{sv})", ({"remote-desktop-session-id":
                                                GLib.Variant("s", session_id)},)),
                      "(o)").unpack()
    stream, = call(cast, cast_path, cast + ".Session", "RecordMonitor",
                   GLib.Variant("(sa{sv})", ("", {})), "(o)").unpack()
    call(service, path, service + ".Session", "Start")
    call(service, path, service + ".Session", "NotifyPointerMotionAbsolute",
         GLib.Variant("(sdd)", (stream, float(point[0]), float(point[1]))))
    deadline = time.monotonic() + 20
    while True:
        try:
            read("ReadPixel", point)
            return
        except GLib.Error:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def timed(what, once, runs):
    for _ in range(min(20, runs)):  # warm up
        once()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        once()
        times.append((time.perf_counter() - start) * 1000)
    times.sort()
    print(f"{what:<28} median {statistics.median(times):7.3f} ms   "
          f"p90 {times[int(0.9 * (len(times) - 1))]:7.3f} ms   ({runs} runs)", flush=True)


def main():
    put_pointer(POINT)
    timed("ReadPixel", lambda: read("ReadPixel", POINT), READS)
    timed("ReadArea (11 x 11)", lambda: read("ReadArea", POINT), READS)
    cells = [(POINT[0] + dx, POINT[1] + dy) for dy in range(-5, 6) for dx in range(-5, 6)
             if max(abs(dx), abs(dy)) <= 4]
    # Only the 81 cells within reach of the pointer can be read one by one.
    timed("81 ReadPixel in a row", lambda: [read("ReadPixel", p) for p in cells],
          max(10, READS // 20))
    return 0


if __name__ == "__main__":
    sys.exit(main())
