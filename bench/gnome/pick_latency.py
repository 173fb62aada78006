#!/usr/bin/env python3
"""The on-screen pick latency of the real program on GNOME through the pixel reader
extension, run inside tests/gnome/run-with-gnome --extension gnome-shell-extension/pixel-reader:

    pick_latency.py PROGRAM NATIVE_WINDOW X11_WINDOW LAYOUT_TOOL SUPPORT_FOLDER GNOME_TESTS [MOVES]

The session, windows, hand and eye are tests/gnome/picking_test.py's (GNOME_TESTS is its
folder). During one drag the hand (mutter's remote-desktop pointer) jumps MOVES times between
an X11 window and the desktop; each time the Shell's own screenshots of the swatch are taken
one after another until one shows the colour under the pointer. Prints the median and 90th
percentile of the time from the jump to that screenshot, and of one screenshot alone (how
finely the first can tell).
"""
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[6])
MOVES = int(sys.argv[7]) if len(sys.argv) > 7 else 100
import picking_test as gnome  # noqa: E402
from picking_test import DESKTOP, SWATCH, X11, desktop_test, start_drag, wait_for  # noqa: E402


def summary(what, times):
    times = sorted(times)
    print(f"{what:<52} median {statistics.median(times):7.2f} ms   "
          f"p90 {times[int(0.9 * (len(times) - 1))]:7.2f} ms   ({len(times)})", flush=True)


def main():
    session = gnome.Session()
    wait_for("the pixel reader on the bus",
             lambda: session.bus.name_has_owner("example.quarnel.Tintovo.ShellPixels"))
    helpers = gnome.show_targets(session)
    program = gnome.Program(session.shell)
    try:
        start_drag(session, program)
        targets = [(X11["point"], X11["colour"]), (DESKTOP["point"], DESKTOP["colour"])]
        session.hand.approach(targets[1][0])
        wait_for("the swatch over the desktop",
                 lambda: program.pixel(SWATCH) == targets[1][1])
        latencies, shots = [], []
        for move in range(MOVES):
            point, colour = targets[move % 2]
            start = time.perf_counter()
            session.remote.move(point)
            while True:
                shot = time.perf_counter()
                shown = program.pixel(SWATCH)
                shots.append((time.perf_counter() - shot) * 1000)
                if shown == colour:
                    break
                assert time.perf_counter() - start < 10, f"the swatch never showed {colour}"
            latencies.append((time.perf_counter() - start) * 1000)
        summary("Pointer jump until a screenshot shows the swatch", latencies)
        summary("One screenshot of the swatch (the resolution)", shots)
        session.remote.release()
    finally:
        program.stop()
        session.remote.stop()
        session.portal.stop()
        for helper in helpers:
            desktop_test.stop_process(helper)
    return 0


if __name__ == "__main__":
    sys.exit(main())
