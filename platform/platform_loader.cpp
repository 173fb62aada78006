#include "platform_loader.h"

#include "own_window_screen.h"
#include "portal_colour_picker.h"
#include "x11_connection.h"
#include "x11_screen.h"

#ifdef TINTOVO_WLROOTS_SCREEN
#include "wayland/wayland_capture.h"
#include "wayland/wlroots_screen.h"
#endif

namespace platform {

Platform::Platform() = default;
Platform::Platform(Platform&&) noexcept = default;
Platform& Platform::operator=(Platform&&) noexcept = default;
Platform::~Platform() = default;

std::optional<Platform> LoadPlatform() {
    Platform platform;
    platform.x = std::make_unique<X11Connection>();
    if (!platform.x->Connected()) {
        return std::nullopt;
    }
    if (X11Screen::RootReadable(*platform.x)) {
        platform.screen = std::make_unique<X11Screen>(*platform.x);
    } else {
#ifdef TINTOVO_WLROOTS_SCREEN
        // Our own Wayland connection to the desktop: where the compositor lets us
        // capture the screen, the drag reads every window and the desktop itself.
        platform.screen =
            std::make_unique<WlrootsScreen>(*platform.x, std::make_unique<WaylandCapture>());
#else
        platform.screen = std::make_unique<OwnWindowScreen>(*platform.x);
#endif
        // Where it cannot, a drop outside our own window asks the desktop's picker.
        platform.desktopPicker = std::make_unique<PortalColourPicker>();
    }
    return platform;
}

}  // namespace platform
