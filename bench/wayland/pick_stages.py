#!/usr/bin/env python3
"""Where a drag move's time goes on a wlroots desktop, from three traces of one
run of wayland_pick_latency (see pick_stages.sh, which takes them):

  moves.tsv     the benchmark's own moments of each move (CLOCK_MONOTONIC)
  xwayland.log  XWayland's Wayland traffic (WAYLAND_DEBUG=client, wall clock)
  program.log   the program's Wayland traffic, likewise

Each move splits into:
  to XWayland      the virtual pointer's motion until XWayland gets wl_pointer.motion
  X's pointer      from there until X's pointer query answers the new place
  tick             from there until the program's X window holds the new swatch
                   (timer wait, pointer query, the read, the repaint)
  XWayland commit  from there until XWayland commits the window's surface with it
  compositor       from that commit until the first frame that shows it is presented

beside the floor for the whole, the pointer's own frame: from the motion to the
first frame presented after XWayland had it, which shows the cursor moved.

and counts the moves whose commit waited for the window's last frame callback
(XWayland commits a window again only once the compositor has shown its last
commit), the moves that a capture of the program's came back during the tick
(a read that waited for one would end there), and the moves whose swatch showed
in the same frame as the pointer.

  pick_stages.py DIR
"""
import re
import sys
from pathlib import Path

STAMP = re.compile(r"^\[\s*(\d+\.\d+)\]\s+(->)?\s*(\w+)@(\d+)\.(\w+)\((.*)\)\s*$")
# The swatch's centre in the program's client area, logical pixels.
SWATCH = (28, 112)


def read_moves(path):
    offset = None
    moves = []
    for line in path.read_text().splitlines():
        if line.startswith("# realtime-monotonic-ns"):
            offset = int(line.split()[-1])
        elif line and not line.startswith("#"):
            values = [int(v) for v in line.split("\t")]
            moves.append((values[:4], [v / 1e6 for v in values[4:]]))
    return offset, moves


def read_log(path):
    """(milliseconds as WAYLAND_DEBUG stamps them, sent, interface, id, message, args)."""
    entries = []
    for line in path.read_text(errors="replace").splitlines():
        match = STAMP.match(line)
        if match:
            stamp, sent, interface, ident, message, args = match.groups()
            entries.append((float(stamp), sent is not None, interface, int(ident), message, args))
    return entries


class Clock:
    """WAYLAND_DEBUG stamps wall-clock microseconds modulo 2^32, in milliseconds."""

    def __init__(self, offset_ns):
        self.offset = offset_ns

    def stamp(self, monotonic_ns):
        return ((monotonic_ns + self.offset) // 1000 % 2**32) / 1000.0

    def monotonic_ms(self, stamp, near_ns):
        """The monotonic milliseconds of a stamp taken near `near_ns`."""
        delta = stamp - self.stamp(near_ns)
        wrap = 2**32 / 1000.0
        delta = (delta + wrap / 2) % wrap - wrap / 2
        return near_ns / 1e6 + delta


def percentile(values, q):
    values = sorted(values)
    if not values:
        return float("nan")
    rank = q * (len(values) - 1)
    below = int(rank)
    above = min(below + 1, len(values) - 1)
    return values[below] + (values[above] - values[below]) * (rank - below)


def main_surface(xwayland):
    """The program's main window: the surface most often damaged over the swatch."""
    counts = {}
    for _, sent, interface, ident, message, args in xwayland:
        if sent and interface == "wl_surface" and message == "damage_buffer":
            x, y, w, h = (int(v) for v in args.split(","))
            if x <= SWATCH[0] < x + w and y <= SWATCH[1] < y + h:
                counts[ident] = counts.get(ident, 0) + 1
    return max(counts, key=counts.get) if counts else None


def surface_commits(xwayland, surface):
    """Each commit of `surface`: (stamp, damaged the swatch, callback asked, done stamp)."""
    commits = []
    damaged = False
    callback = None
    done = {}
    for stamp, sent, interface, ident, message, args in xwayland:
        if interface == "wl_callback" and message == "done" and not sent:
            done.setdefault(ident, []).append(stamp)
    for stamp, sent, interface, ident, message, args in xwayland:
        if not sent or interface != "wl_surface" or ident != surface:
            continue
        if message == "damage_buffer":
            x, y, w, h = (int(v) for v in args.split(","))
            damaged |= x <= SWATCH[0] < x + w and y <= SWATCH[1] < y + h
        elif message == "frame":
            callback = int(re.search(r"wl_callback@(\d+)", args).group(1))
        elif message == "commit":
            done_at = None
            if callback is not None:
                # Callback ids are reused once done: the first done after the commit.
                later = [t for t in done.get(callback, []) if t >= stamp]
                done_at = later[0] if later else None
            commits.append((stamp, damaged, callback, done_at))
            damaged = False
            callback = None
    return commits


def main():
    folder = Path(sys.argv[1])
    offset, moves = read_moves(folder / "moves.tsv")
    clock = Clock(offset)
    xwayland = read_log(folder / "xwayland.log")
    program = read_log(folder / "program.log")
    surface = main_surface(xwayland)
    if surface is None or not moves:
        sys.exit("pick_stages.py: no swatch repaint in XWayland's trace")
    commits = surface_commits(xwayland, surface)
    motions = [e[0] for e in xwayland if e[2] == "wl_pointer" and e[4] == "motion" and not e[1]]
    readies = [e[0] for e in program if e[2] == "zwlr_screencopy_frame_v1" and e[4] == "ready"]
    gaps = sorted(b - a for _, frames in moves for a, b in zip(frames, frames[1:]) if b > a)
    period = percentile(gaps, 0.5)

    stages = {k: [] for k in ("to XWayland", "X's pointer", "tick", "XWayland commit",
                              "compositor", "total", "floor: the pointer's own frame")}
    held = []
    capture_in_tick = skipped = 0
    frames_late = []
    for (moved, landed, in_x, shown), frames in moves:
        s_moved, s_landed, s_in_x = clock.stamp(moved), clock.stamp(landed), clock.stamp(in_x)
        motion = next((t for t in motions if t >= s_moved), None)
        if motion is None or motion > s_landed + 1:
            skipped += 1
            continue
        # XWayland may commit the repaint before the pollers' queries see the
        # pointer or the swatch in X, but not before it has the motion.
        commit = next((c for c in commits if c[0] >= motion and c[1]), None)
        if commit is None:
            skipped += 1
            continue
        m_motion = clock.monotonic_ms(motion, moved)
        m_commit = clock.monotonic_ms(commit[0], moved)
        stages["to XWayland"].append(m_motion - moved / 1e6)
        stages["X's pointer"].append(max(landed / 1e6 - m_motion, 0.0))
        stages["tick"].append((in_x - landed) / 1e6)
        stages["XWayland commit"].append(max(m_commit - in_x / 1e6, 0.0))
        stages["compositor"].append(max(shown / 1e6 - m_commit, 0.0))
        stages["total"].append((shown - moved) / 1e6)
        # The window's commit before this one was still waiting for its frame.
        before = [c for c in commits if c[0] < commit[0]]
        held.append(bool(before and before[-1][3] is not None and before[-1][3] > s_in_x))
        if any(s_landed <= t <= s_in_x for t in readies):
            capture_in_tick += 1
        # Frames presented after the compositor had the pointer's move, before the
        # one that showed the swatch: the cursor was in them, the swatch not yet.
        frames_late.append(sum(1 for f in frames if m_motion < f < shown / 1e6 - 0.05))
        # The first frame that can show the pointer's move, the swatch's at best.
        stages["floor: the pointer's own frame"].append(
            min((f for f in frames if f > m_motion), default=shown / 1e6) - moved / 1e6)

    n = len(frames_late)
    print(f"{n} moves ({skipped} not matched in the traces), frame period {period:.2f} ms\n")
    print("| Stage | median | p90 |")
    print("|---|---:|---:|")
    for name, values in stages.items():
        print(f"| {name} | {percentile(values, 0.5):.2f} | {percentile(values, 0.9):.2f} |")
    for name, values in (("held", [v for v, h in zip(stages["total"], held) if h]),
                         ("not held", [v for v, h in zip(stages["total"], held) if not h])):
        if values:
            print(f"| total, commit {name} ({len(values)}) | {percentile(values, 0.5):.2f} "
                  f"| {percentile(values, 0.9):.2f} |")
    print()
    print(f"commit held until the window's last commit was shown: {sum(held)} of {n}")
    print(f"a capture of the program's came back during the tick: {capture_in_tick} of {n}")
    for name, wanted in (("held", True), ("not held", False)):
        late = [f for f, h in zip(frames_late, held) if h == wanted]
        print(f"commit {name}: swatch in the pointer's frame {late.count(0)}, a frame later "
              f"{late.count(1)}, two or more {sum(1 for f in late if f >= 2)}")

if __name__ == "__main__":
    main()
