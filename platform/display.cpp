#include "display.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

QtMessageHandler previousHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's X backend reports a broken connection with this warning and then exits.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        std::fputs("tintovo: lost the connection to the X server\n", stderr);
        std::fflush(stderr);
        _exit(EXIT_FAILURE);  // nothing to save, and the display's resources are gone
    }
    previousHandler(type, context, message);
}

}  // namespace

void ExitWhenDisplayLost() { previousHandler = qInstallMessageHandler(OnQtMessage); }

std::optional<std::string> PrepareDisplay() {
    const std::string_view chosen = Environment("QT_QPA_PLATFORM");
    if (!chosen.empty() && !chosen.starts_with("xcb")) {
        return std::nullopt;  // an explicit other backend, such as offscreen
    }
    if (chosen.empty() && !Environment("WAYLAND_DISPLAY").empty()) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    const std::string_view display = Environment("DISPLAY");
    if (display.empty()) {
        return "cannot start: no X display (DISPLAY is not set); run it inside an X11 or XWayland "
               "session";
    }
    // Qt aborts with a core dump when it cannot connect, so ask first.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return "cannot start: cannot open X display \"" + std::string(display) + "\"";
    }
    return std::nullopt;
}

}  // namespace platform
