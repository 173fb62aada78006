#pragma once

// Asking an X server what each screen's pixels mean: the root visual, how an
// image stores its pixels, and the colours that the server reports for them.
// pixel_format.h turns the answers into a PixelFormat.

#include <xcb/xcb.h>

#include <vector>

#include "platform/pixel_format.h"

namespace platform {

// The visual that the root window of `screen` shows; null if the setup has none.
[[nodiscard]] const xcb_visualtype_t* RootVisual(const xcb_screen_t& screen);

// What every screen's pixels mean, asked of the server for all screens at once
// (one round trip for them all). TrueColor and StaticColor never change; for
// the other classes this is a first snapshot. In the setup's screen order.
[[nodiscard]] std::vector<PixelFormat> QueryFormats(xcb_connection_t* connection);

}  // namespace platform
