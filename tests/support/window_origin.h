#pragma once

// Where Form1 opens and how large its client area is, in logical pixels, worked
// out by hand from the layout's twips at 15 to the pixel. With no window manager
// the client area's corner lands exactly on the origin.

namespace testsupport {

struct WindowOrigin {
    int x = 0;
    int y = 0;
};

inline constexpr WindowOrigin kWindowOrigin{141, 113};
inline constexpr int kWindowWidth = 197;
inline constexpr int kWindowHeight = 194;

}  // namespace testsupport
