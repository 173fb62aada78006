#include "display.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats.h"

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

namespace {

// Whether Qt's X backend can draw on this screen: it paints only TrueColor and
// DirectColor visuals of 15 bits or more (at depth 8 its painter has no engine).
std::optional<std::string> DrawingProblem(const xcb_screen_t& screen) {
    const xcb_visualtype_t* visual = RootVisual(screen);
    const bool decomposed = visual != nullptr && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                                  visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
    if (decomposed && screen.root_depth >= 15) {
        return std::nullopt;
    }
    return "cannot start: the X screen has " + std::to_string(screen.root_depth) +
           "-bit colour, and the program draws only on screens of 15 bits or more in true or "
           "direct colour";
}

// Qt aborts with a core dump when it cannot connect, or when the display names
// a screen that is not there, so ask first.
std::optional<std::string> XDisplayProblem() {
    const std::string display(Environment("DISPLAY"));
    if (display.empty()) {
        return "cannot start: no X display (DISPLAY is not set); run it inside an X11 or XWayland "
               "session";
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    std::optional<std::string> problem;
    const int error = xcb_connection_has_error(connection);
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        problem = "cannot start: X display \"" + display + "\" has no such screen";
    } else if (error != 0) {
        problem = "cannot start: cannot open X display \"" + display + "\"";
    } else {
        auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screen.rem != 0; ++i) {
            xcb_screen_next(&screen);
        }
        if (screenNumber < 0 || screen.rem == 0) {
            problem = "cannot start: X display \"" + display + "\" has no screen " +
                      std::to_string(screenNumber);
        } else {
            problem = DrawingProblem(*screen.data);
        }
    }
    xcb_disconnect(connection);
    return problem;
}

}  // namespace

namespace {

// A number as Qt reads one from its environment; nothing where Qt would not.
std::optional<double> QtNumber(std::string_view text) {
    bool ok = false;
    const double value =
        QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The factor Qt gives the first screen: the list's first entry when it names no
// screen and is a number above 0.
double FirstScreenScale(std::string_view screenScales) {
    const std::string_view first = screenScales.substr(0, screenScales.find(';'));
    if (first.find('=') != std::string_view::npos) {
        return 1;
    }
    const std::optional<double> factor = QtNumber(first);
    return factor && *factor > 0 ? *factor : 1;
}

// The largest window side the X protocol can carry.
constexpr double kLargestXSide = 32767;

}  // namespace

std::optional<std::string> ScaleProblem(std::string_view scale, std::string_view screenScales,
                                        int width, int height) {
    const std::optional<double> global = QtNumber(scale);
    const std::string named = "QT_SCALE_FACTOR=" + std::string(scale);
    if (global && !(std::isfinite(*global) && *global > 0)) {
        return "cannot start: " + named + " is no scale Qt can draw at; use a number above 0";
    }
    const double factor = global.value_or(1) * FirstScreenScale(screenScales);
    const bool noPixel = factor * std::min(width, height) < 0.5;  // Qt rounds a side to 0
    if (noPixel || factor * std::max(width, height) > kLargestXSide) {
        std::string asked = global ? named : std::string();
        if (FirstScreenScale(screenScales) != 1) {
            asked += (asked.empty() ? "" : " with ") + std::string("QT_SCREEN_SCALE_FACTORS=") +
                     std::string(screenScales);
        }
        return "cannot start: " + asked +
               (noPixel ? " leaves the window without a pixel"
                        : " makes the window larger than X allows");
    }
    return std::nullopt;
}

std::optional<std::string> PrepareDisplay(int width, int height) {
    if (const auto problem = XDisplayProblem()) {
        return problem;
    }
    if (const auto problem = ScaleProblem(Environment("QT_SCALE_FACTOR"),
                                          Environment("QT_SCREEN_SCALE_FACTORS"), width, height)) {
        return problem;
    }
    // Whatever it named: many Wayland sessions export "wayland", and XWayland
    // serves us there.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::nullopt;
}

}  // namespace platform
