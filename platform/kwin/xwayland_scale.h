#pragma once

// How many of XWayland's root pixels KWin makes of one of its logical pixels.
//
// KWin 5.27 scales XWayland's root by its kwinrc [Xwayland] Scale (1 unless set;
// Plasma's display settings set it to the largest output scale when X11 programs
// are to scale themselves, its default), so at 200 % with that choice X's root
// is in physical pixels, while KWin's area capture takes logical ones.

#include <string_view>

namespace platform::kwin {

// The Scale of the [Xwayland] group in the text of a kwinrc, or `fallback`
// where the group or key is missing or not a number above zero.
[[nodiscard]] double XwaylandScaleIn(std::string_view kwinrc, double fallback);

// The user's scale as KWin reads it: the user's kwinrc over the system's
// ($XDG_CONFIG_HOME, then each of $XDG_CONFIG_DIRS), 1 where none says.
[[nodiscard]] double XwaylandScale();

}  // namespace platform::kwin
