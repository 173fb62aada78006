#include "platform_loader.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>

#include "platform/composited/composited_screen.h"
#include "platform/gnome/shell_pixel_capture.h"
#include "platform/kwin/kwin_capture.h"
#include "platform/portal/colour_picker.h"
#include "platform/x11/connection.h"
#include "platform/x11/own_window_screen.h"
#include "platform/x11/repaint_watch.h"
#include "platform/x11/screen.h"

#ifdef TINTOVO_WLROOTS_SCREEN
#include "platform/wayland/wayland_capture.h"
#endif

namespace platform {

namespace {

// Whether the desktops the session names of itself (XDG_CURRENT_DESKTOP, a
// colon-separated list) include `desktop`; nothing is asked of the bus before
// the window shows.
[[nodiscard]] bool SessionIs(const char* desktop) {
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    return std::ranges::any_of(desktops, [desktop](const QByteArray& named) {
        return named.compare(desktop, Qt::CaseInsensitive) == 0;
    });
}

// The loaded platform's reader through the GNOME Shell extension, if any.
const ShellPixelCapture* shellPixels = nullptr;
// KWin's area capture on a KDE Plasma session, as long as the program's screen.
const KWinCapture* kwinCapture = nullptr;

#ifdef TINTOVO_WLROOTS_SCREEN
// The loaded platform's connection to the compositor; it lives as long as the
// program's screen.
const WaylandCapture* compositor = nullptr;
#endif

}  // namespace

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
        // The root is read, so what the magnifier uncovers shows its old
        // picture until it is repainted.
        platform.watchRepaints = [x = platform.x.get()](RepaintWatch::Repainted repainted) {
            return RepaintWatching{true, WatchRootRepaints(*x, std::move(repainted))};
        };
    } else if (SessionIs("GNOME")) {
        // The Shell's pixels through our extension, where it is enabled: found
        // without waiting, so start-up does not wait for the bus.
        auto capture = std::make_unique<ShellPixelCapture>();
        shellPixels = capture.get();
        platform.screen = std::make_unique<CompositedScreen>(*platform.x, std::move(capture));
        platform.desktopPicker = std::make_unique<PortalColourPicker>();
    } else if (SessionIs("KDE")) {
        // KWin captures the screen for programs whose desktop file declares it:
        // the installed program. Refused or absent, the drop asks the portal.
        auto capture = std::make_unique<KWinCapture>();
        kwinCapture = capture.get();
        platform.screen = std::make_unique<CompositedScreen>(*platform.x, std::move(capture));
        platform.desktopPicker = std::make_unique<PortalColourPicker>();
    } else {
#ifdef TINTOVO_WLROOTS_SCREEN
        // Our own Wayland connection to the desktop: where the compositor lets us
        // capture the screen, the drag reads every window and the desktop itself.
        auto capture = std::make_unique<WaylandCapture>();
        compositor = capture.get();
        platform.screen = std::make_unique<CompositedScreen>(*platform.x, std::move(capture));
#else
        platform.screen = std::make_unique<OwnWindowScreen>(*platform.x);
#endif
        // Where it cannot, a drop outside our own window asks the desktop's picker.
        platform.desktopPicker = std::make_unique<PortalColourPicker>();
    }
    return platform;
}

std::string WhyTheCompositorCannotBeRead() {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return "no Wayland compositor could be reached (WAYLAND_DISPLAY is not set)";
    }
    if (shellPixels != nullptr) {
        return shellPixels->Connected()
                   ? "GNOME Shell reads no pixels for it (the Tintovo pixel reader extension is "
                     "not enabled)"
                   : "the Tintovo pixel reader extension of GNOME Shell went away";
    }
    if (kwinCapture != nullptr) {
        return kwinCapture->Refused()
                   ? "KWin lets only installed programs that declare it capture the screen"
                   : "KWin did not let the screen be captured";
    }
#ifdef TINTOVO_WLROOTS_SCREEN
    if (compositor != nullptr && !compositor->Connected()) {
        return "the Wayland compositor could not be reached, or closed the connection";
    }
    if (compositor != nullptr && compositor->Initialised() && !compositor->HasScreencopy()) {
        return "the Wayland compositor lets no program capture the screen (no wlr-screencopy)";
    }
    return "the Wayland compositor did not let the screen be captured";
#else
    return "this build of the program cannot capture a Wayland compositor's screen";
#endif
}

}  // namespace platform
