#pragma once

// Where the cursor may be in a captured frame. The compositor draws the cursor
// where the pointer was when it composed the frame, and screencopy's ready
// event says when that frame was presented. The pointer's places, each read
// with the time it was read, then bound the cursor to the places around that
// moment; without a usable time, to every place seen while the frame was on
// its way. Plain values, no connection.

#include <cstdint>
#include <optional>
#include <span>

#include "colour/colour_value.h"
#include "output_map.h"
#include "platform/pixel_area.h"

namespace platform::wayland {

struct PointerSample {
    std::int64_t nanoseconds = 0;  // CLOCK_MONOTONIC, the compositor's presentation clock
    ScreenPoint at;
};

// How far from the pointer's hot spot a cursor whose shape is not known may
// reach, in logical pixels.
inline constexpr int kCursorReach = 64;

// Composing a frame starts at most this long before its presentation time...
inline constexpr std::int64_t kComposedBefore = 12'000'000;
// ...and X hears of a pointer move at most this long after the compositor.
inline constexpr std::int64_t kReportedAfter = 4'000'000;

// The smallest layout rectangle that holds the pointer's path while the frame
// asked for at `requested` and presented at `presented` may have been composed:
// from the last sample at or before the later of `requested` and
// presented - kComposedBefore, to the first at or after presented +
// kReportedAfter, the path between two samples lying inside their bounding
// box. `trail` is in time order and starts with the pointer's place at the
// request. `everywhere` holds every place seen since the request and is the
// answer when the trail cannot bound the moment (no presentation time, or one
// outside the trail).
[[nodiscard]] ScreenRect CursorSpan(std::span<const PointerSample> trail, std::int64_t requested,
                                    std::optional<std::int64_t> presented,
                                    const ScreenRect& everywhere);

// The layout pixels that a cursor drawn anywhere in `span` may change. `shape`
// is the cursor's rectangle around its hot spot (0, 0), when it is known; a
// scaled cursor (`filtered`) bleeds a pixel further. Without a shape, every
// pixel within kCursorReach.
[[nodiscard]] ScreenRect CursorCover(const ScreenRect& span, const std::optional<ScreenRect>& shape,
                                     bool filtered);

// Whether `older` shows the pixels under a resting cursor free of any cursor.
// Both are the same patch of the screen, `width` pixels a row; `resting` was
// composed with the cursor certainly at one place, over `cursor` (the patch's
// pixels it may change), `older` with the cursor anywhere. It is, when the two
// agree on every pixel of the patch outside `cursor` (so `older` shows no other
// cursor there, nor did anything else change) and differ inside it (so `older`
// does not show the same cursor in the same place). The cursor's shape reaches
// the edge of `cursor` on every side, so the same cursor anywhere else over it
// would show outside it; the patch must reach past `cursor` by a cursor's size.
// Pixels inside `ignored` (where our own floating windows were in either frame)
// tell nothing and are not compared. Both rectangles are in the patch's own
// pixels: an output's, counted from the patch's top-left.
[[nodiscard]] bool ShowsNoCursor(std::span<const colour::ColorValue> older,
                                 std::span<const colour::ColorValue> resting, int width,
                                 const OutputRect& cursor,
                                 std::span<const OutputRect> ignored = {});

}  // namespace platform::wayland
