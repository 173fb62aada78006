#!/usr/bin/env python3
"""The on-screen pick latency of the real program on KDE Plasma through KWin's area capture,
run inside tests/kde/run-with-kwin with the desktop files of tests/kde (the program's, the
eye's and the hand's):

    pick_latency.py PROGRAM SCREEN_AREA POINTER NATIVE_WINDOW X11_WINDOW LAYOUT_TOOL
                    SUPPORT_FOLDER SCALE XWAYLAND_SCALE [MOVES [after-frame]]

The arguments up to XWAYLAND_SCALE are tests/kde/picking_test.py's, whose session, window,
hand and eye this reuses (it is found in the kde folder next to SUPPORT_FOLDER). During one
drag the hand (KWin's fake input) jumps MOVES times between an X11 window and the desktop;
each time KWin's captures of the swatch are taken one after another until one shows the
colour under the pointer. A capture is answered at KWin's next frame, so back to back they see
every frame, and the eye's reading is the first frame that shows the swatch; a pause of a random
part of a frame before each jump puts the jumps at every point of KWin's frame, as a hand's
moves are, not always just after one; with "after-frame" every jump comes at once after the
capture before, just after a frame. Prints the median and 90th percentile of the time from the
jump to that capture, and of one capture alone (the eye's own cost), and how many captures the
moves took.
"""
import collections
import os
import random
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
if len(sys.argv) < 10 or sys.argv[11:] not in ([], ["after-frame"]):
    raise SystemExit("usage:" + __doc__.split("\n\n")[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[7])), "kde"))
MOVES = int(sys.argv[10]) if len(sys.argv) > 10 else 100
AFTER_FRAME = sys.argv[11:] == ["after-frame"]
import picking_test as kde  # noqa: E402
from picking_test import DESKTOP, SWATCH, X11, desktop_test, wait_for  # noqa: E402


FRAME = 1 / 60  # seconds: KWin's output refreshes at 60 Hz


def summary(what, times):
    times = sorted(times)
    print(f"{what:<52} median {statistics.median(times):7.2f} ms   "
          f"p90 {times[int(0.9 * (len(times) - 1))]:7.2f} ms   ({len(times)})", flush=True)


def show_x11_window():
    window = subprocess.Popen([kde.X11_WINDOW, *map(str, X11["at"]), *map(str, X11["size"]),
                               "%02x%02x%02x" % X11["colour"]], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    assert window.stdout.readline().strip() == "ready", "the X11 window did not show"
    wait_for("the X11 window on the screen", lambda: kde.pixel(X11["point"]) == X11["colour"])
    return window


def main():
    helpers = []
    program = None
    try:
        helpers.append(show_x11_window())
        pointer = kde.Pointer()
        helpers.append(pointer)
        # XWayland learns of the pointer only over an X11 surface (see picking_test.py).
        pointer.approach(X11["point"])
        wait_for("XWayland to see the pointer", lambda: kde.x_pointer() == X11["point"])
        pointer.approach(kde.REST)
        program = kde.Program()
        kde.start_drag(pointer, program, DESKTOP["point"])
        targets = [(X11["point"], X11["colour"]), (DESKTOP["point"], DESKTOP["colour"])]
        wait_for("the swatch over the desktop",
                 lambda: program.pixel(SWATCH) == DESKTOP["colour"])
        latencies, shots, counts = [], [], collections.Counter()
        pauses = random.Random(1)  # the same pauses every run
        for move in range(MOVES):
            point, colour = targets[move % 2]
            if not AFTER_FRAME:
                time.sleep(pauses.uniform(0, FRAME))
            taken = len(shots)
            start = time.perf_counter()
            pointer.jump(point)
            while True:
                shot = time.perf_counter()
                shown = program.pixel(SWATCH)
                shots.append((time.perf_counter() - shot) * 1000)
                if shown == colour:
                    break
                assert time.perf_counter() - start < 10, f"the swatch never showed {colour}"
            latencies.append((time.perf_counter() - start) * 1000)
            counts[len(shots) - taken] += 1
        summary("Pointer jump until a capture shows the swatch", latencies)
        summary("One capture of the swatch (the eye's own cost)", shots)
        print("Moves by the captures they took:",
              ", ".join(f"{n}: {counts[n]}" for n in sorted(counts)), flush=True)
        pointer.release()
    finally:
        if program is not None:
            program.stop()
        for helper in reversed(helpers):
            if isinstance(helper, subprocess.Popen):
                desktop_test.stop_process(helper)
            else:
                helper.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
