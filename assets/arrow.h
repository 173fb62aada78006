#pragma once

// The arrow of arrow.xpm: the pixel of its tip, which picks, from its top-left corner.

namespace assets {

inline constexpr int kArrowHotX = 15;
inline constexpr int kArrowHotY = 7;

}  // namespace assets
