#include "platform_loader.h"

#include "own_window_screen.h"
#include "portal_colour_picker.h"
#include "x11_connection.h"
#include "x11_screen.h"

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
        platform.screen = std::make_unique<OwnWindowScreen>(*platform.x);
        platform.desktopPicker = std::make_unique<PortalColourPicker>();
    }
    return platform;
}

}  // namespace platform
