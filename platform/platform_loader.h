#pragma once

// The one place that decides which screen and which desktop colour picker the
// program uses:
// - an X server that lets us read its root: the X11 screen, and no picker;
// - XWayland, whose root shows nothing of the desktop: our own windows' pixels
//   and, where the desktop lets us read its screen, every other pixel: on GNOME
//   through the Shell extension we ship, on KDE Plasma through KWin's area
//   capture, elsewhere (wlroots) through our own Wayland connection; the desktop
//   portal's picker for a drop that none of them can read;
// - no X connection: nothing, and the program cannot start.

#include <memory>
#include <optional>
#include <string>

#include "colour_picker.h"
#include "repaint_watch.h"
#include "screen.h"

namespace platform {

class X11Connection;

struct Platform {
    Platform();
    Platform(Platform&&) noexcept;
    Platform& operator=(Platform&&) noexcept;
    ~Platform();

    std::unique_ptr<X11Connection> x;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<ColourPicker> desktopPicker;  // null where the screen reads everywhere
    // The repaints of `screen`, where a window that the magnifier uncovers can
    // keep its old picture (an X server's root is read); empty elsewhere.
    RepaintWatcher watchRepaints;
};

// Run once QGuiApplication exists.
[[nodiscard]] std::optional<Platform> LoadPlatform();

// Why the screen outside our own windows cannot be read through the Wayland
// compositor, in words for the user: the compositor cannot be reached, it
// lets no program capture the screen, or it went away. Asked when the
// desktop's picker had to stand in and could not; it is a sentence's middle.
[[nodiscard]] std::string WhyTheCompositorCannotBeRead();

}  // namespace platform
