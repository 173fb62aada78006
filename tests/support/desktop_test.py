"""What the Python tests that drive the real program on a real desktop share.

The sway tests (tests/wayland) and the GNOME test (tests/gnome) import this module
from the folder their CMake file passes them (sys.path.insert, then
``import desktop_test``). It keeps the rules every such test follows in one place:

Cases -- ``run_cases(cases, start_program, ...)`` starts a fresh program inside each
    case's own failure handling: a case that fails (an assertion, or any error of a
    tool it ran) prints ``FAILED: name: why``, its program is stopped, and the next
    case starts with a new one. A case runs once; nothing here tries it again.

Time -- every deadline is multiplied by the environment variable
    TINTOVO_TEST_TIME_SCALE (default 1), so a slow machine or a sanitizer build
    raises all of them in one place: ``scaled(seconds)``.

Waiting -- ``wait_for(what, check)`` and ``poll(check, timeout)`` call ``check``
    first at once, then after 10 ms, doubling to at most 200 ms between calls, so
    that reading the screen (grim, a Shell screenshot) does not load the very
    compositor whose frame is awaited. ``wait_for_stable`` waits until a reading
    stops changing (a frame that is shown, not one still being composed).

The hand -- ``Hand(move, at)`` moves a pointer to a target as a hand does: a few
    intermediate moves over some tens of milliseconds, then a short rest there,
    never a jump straight across the screen within a frame of the last one.

Geometry -- ``Layout.from_tool(path)`` reads the control rectangles that the
    tintovo_layout_json tool prints from the program's layout table, in the
    client area's logical pixels.

Processes -- ``stop_process(process)`` ends a helper process that the test started.
"""
import json
import os
import subprocess
import sys
import time
from typing import Callable, NamedTuple, Optional, Sequence, Tuple

TIME_SCALE_VARIABLE = "TINTOVO_TEST_TIME_SCALE"

Point = Tuple[int, int]


def time_scale() -> float:
    """The factor every deadline is multiplied by (TINTOVO_TEST_TIME_SCALE, default 1)."""
    text = os.environ.get(TIME_SCALE_VARIABLE, "")
    if not text:
        return 1.0
    try:
        value = float(text)
    except ValueError:
        raise SystemExit(f"{TIME_SCALE_VARIABLE}={text!r} is not a number") from None
    if value <= 0:
        raise SystemExit(f"{TIME_SCALE_VARIABLE}={text!r} is not above zero")
    return value


def scaled(seconds: float) -> float:
    """A deadline of `seconds` on this machine."""
    return seconds * time_scale()


FIRST_PAUSE = 0.01   # seconds between the first two checks
LONGEST_PAUSE = 0.2  # the pause doubles up to this


def poll(check: Callable, timeout: float, first: float = FIRST_PAUSE,
         longest: float = LONGEST_PAUSE):
    """Calls `check` until it returns something true and returns that, or returns None
    once `timeout` (scaled) seconds have passed. Pauses back off from `first` to
    `longest`; `check` is called once more at the deadline, so a slow check still has
    its last chance."""
    deadline = time.monotonic() + scaled(timeout)
    pause = first
    while True:
        value = check()
        if value:
            return value
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        time.sleep(min(pause, left))
        pause = min(pause * 2, longest)


def wait_for(what: str, check: Callable, timeout: float = 20.0,
             describe: Optional[Callable[[], str]] = None):
    """Returns `check`'s first true value; raises AssertionError("timed out waiting for
    WHAT") after `timeout` (scaled) seconds, followed by `describe()`'s account of what
    was seen instead if one is given."""
    value = poll(check, timeout)
    if value:
        return value
    message = "timed out waiting for " + what
    if describe is not None:
        message += ": " + describe()
    raise AssertionError(message)


def wait_for_stable(what: str, read: Callable, timeout: float = 20.0):
    """Returns `read()` once two readings in a row agree (a shown frame, not one on its
    way); raises AssertionError after `timeout` (scaled) seconds."""
    last = [object()]

    def settled():
        value = read()
        if value == last[0]:
            return True
        last[0] = value
        return False
    wait_for(what + " to settle", settled, timeout,
             describe=lambda: f"still changing, last {last[0]!r}")
    return last[0]


# --- The hand -----------------------------------------------------------------------

HAND_STEPS = 4        # intermediate moves on the way to a target, the target included
HAND_STEP_PAUSE = 0.015  # seconds between them: some tens of milliseconds in all
HAND_REST = 0.05      # seconds the hand rests on the target before anything else


def hand_path(start: Point, target: Point, steps: int = HAND_STEPS) -> list:
    """The points a hand passes on the straight way from `start` to `target`, the
    target last; fewer for a short way (never two equal points)."""
    dx, dy = target[0] - start[0], target[1] - start[1]
    steps = max(1, min(steps, max(abs(dx), abs(dy))))
    path = [(start[0] + round(dx * i / steps), start[1] + round(dy * i / steps))
            for i in range(1, steps + 1)]
    return path


class Hand:
    """A pointer moved as a hand moves it. `move(point)` puts the pointer at `point`
    (whatever the desktop's tool for it); `at` is where the pointer is now."""

    def __init__(self, move: Callable[[Point], None], at: Point):
        self._move = move
        self.at = tuple(at)

    def jump(self, point: Point) -> None:
        """Straight to `point` with no way between: for small steps, and for moves
        while nothing is being picked."""
        self._move(point)
        self.at = tuple(point)

    def approach(self, target: Point, steps: int = HAND_STEPS,
                 pause: float = HAND_STEP_PAUSE, rest: float = HAND_REST) -> None:
        """To `target` over a few intermediate moves `pause` seconds apart, then a rest
        of `rest` seconds there. These pauses are the hand's pace, not waits for the
        program: a test waits for what it checks with wait_for afterwards."""
        for point in hand_path(self.at, target, steps):
            self.jump(point)
            time.sleep(pause)
        time.sleep(rest)


# --- Geometry -----------------------------------------------------------------------

class Rect(NamedTuple):
    x: int
    y: int
    width: int
    height: int

    def point(self, fx: float = 0.5, fy: float = 0.5) -> Point:
        """The point at fractions (fx, fy) of the way across and down; (0.5, 0.5) the
        centre, clamped inside."""
        return (self.x + min(self.width - 1, int(fx * self.width)),
                self.y + min(self.height - 1, int(fy * self.height)))

    def offset(self, dx: int, dy: int) -> Point:
        return (self.x + dx, self.y + dy)

    def contains(self, point: Point) -> bool:
        return (self.x <= point[0] < self.x + self.width and
                self.y <= point[1] < self.y + self.height)


class Control(NamedTuple):
    rect: Rect      # the control, in the client area's logical pixels
    drawable: Rect  # inside its sunken border (the whole rect if it has none)


class Layout:
    """The program's controls as its layout table places them."""

    def __init__(self, data: dict):
        self.client_size = tuple(data["client"])
        self.controls = {name: Control(Rect(*c["rect"]), Rect(*c["drawable"]))
                         for name, c in data["controls"].items()}

    @classmethod
    def from_tool(cls, tool: str) -> "Layout":
        """Runs tintovo_layout_json (the path CMake passes) and reads what it prints."""
        output = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
        return cls(json.loads(output))

    def __getitem__(self, name: str) -> Control:
        return self.controls[name]


# --- Processes and cases ------------------------------------------------------------

def stop_process(process: subprocess.Popen, timeout: float = 5.0) -> None:
    """Ends a process this test started: closes its stdin if it reads one (the test's
    helper tools end on that), else terminates it; kills it if it has not gone within
    `timeout` (scaled) seconds."""
    if process.poll() is None:
        if process.stdin and not process.stdin.closed:
            try:
                process.stdin.close()
            except BrokenPipeError:
                pass
        else:
            process.terminate()
    try:
        process.wait(timeout=scaled(timeout))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def x_window_place(*which: str) -> Optional[Tuple[int, int, int, int]]:
    """An X window's rectangle on X's root, (x, y, width, height), or None while it is not
    shown; `which` names it for xwininfo: "-id", ID or "-name", NAME."""
    info = subprocess.run(["xwininfo", *which], capture_output=True, text=True)
    if info.returncode != 0:
        return None
    fields = dict(line.strip().split(": ", 1) for line in info.stdout.splitlines()
                  if ": " in line)
    if fields.get("Map State") != "IsViewable":
        return None
    return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                          "Width", "Height"))


MAGNIFIER = "Tintovo magnifier"  # the magnifier window's title


class PlacedProgram:
    """The real program in a window that the desktop places itself, found through X once
    `drawn(origin)` says the screen shows its first frame with the window's client area
    at `origin` on X's root."""

    def __init__(self, command: Sequence[str], drawn: Callable[[Point], bool],
                 env: Optional[dict] = None):
        self.process = subprocess.Popen(list(command), stdin=subprocess.DEVNULL, env=env)
        self._shows_first_frame = drawn
        try:
            self.origin = wait_for("the program's first frame", self._drawn)
        except BaseException:
            self.stop()
            raise

    def _drawn(self):
        assert self.process.poll() is None, f"the program exited ({self.process.returncode})"
        windows = self.windows()
        if len(windows) != 1:
            return None
        place = x_window_place("-id", windows[0])
        if place is None:
            return None
        origin = place[:2]
        return origin if self._shows_first_frame(origin) else None

    def windows(self):
        """Its X windows on show: the main window, and a notice if it shows one."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid)], capture_output=True, text=True).stdout
        return found.split()

    def at(self, client: Point) -> Point:
        """Where a point of the client area is on X's root."""
        return (self.origin[0] + client[0], self.origin[1] + client[1])

    def stop(self):
        stop_process(self.process, timeout=10)


def describe_failure(problem: BaseException) -> str:
    """Why a case failed, in one line or a few: an assertion's message as it is, a
    tool's failure with its stderr, any other error with its type."""
    if isinstance(problem, AssertionError):
        return str(problem) or "an assertion failed"
    if isinstance(problem, subprocess.CalledProcessError):
        stderr = problem.stderr
        if isinstance(stderr, bytes):
            stderr = stderr.decode(errors="replace")
        return f"{problem}" + (f": {stderr.strip()}" if stderr else "")
    return f"{type(problem).__name__}: {problem}"


def run_cases(cases: Sequence[Tuple[str, Callable]], start_program: Callable,
              context: tuple = (), after_each: Optional[Callable[[], None]] = None,
              stop_program: Optional[Callable] = None) -> int:
    """Runs each (name, case) once as case(*context, program), with a program of its
    own from `start_program()`, started inside the case's failure handling so that a
    program that does not come up fails that case alone. After each case its program
    is stopped (`stop_program(program)`, else `program.stop()`) and `after_each()` runs
    (put the pointer back, release a button the case left down). Prints "ok: name" or
    "FAILED: name: why" and a closing count; returns the exit status, 0 when every
    case passed. A program that cannot be stopped fails its case too."""
    failures = 0
    stop = stop_program or (lambda program: program.stop())
    for name, case in cases:
        program = None
        problem = None
        try:
            program = start_program()
            case(*context, program)
        except Exception as error:  # noqa: BLE001 (a case's failure, whatever its kind)
            problem = error
        if program is not None:
            try:
                stop(program)
            except Exception as error:  # noqa: BLE001
                problem = problem or AssertionError(
                    f"stopping the program: {describe_failure(error)}")
        if after_each is not None:
            after_each()
        if problem is None:
            print(f"ok: {name}", flush=True)
        else:
            failures += 1
            print(f"FAILED: {name}: {describe_failure(problem)}", flush=True)
    print(f"{len(cases) - failures} of {len(cases)} cases passed", flush=True)
    return 1 if failures else 0
