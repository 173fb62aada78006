/*
 * Sets up what a sway screen shows, moves the pointer over it and reads pixels back. One-shot
 * commands go through Run to grim and swaymsg, while the pointer and the native window are
 * long-lived child processes, spoken to in lines over their pipes and asked to end by closing
 * their input. X windows and the X pointer position come over one xcb connection, which must be
 * Connected before use. The capture helpers poll with WaitFor, whose waiting runs the Qt event
 * loop. Colours hold red in the lowest byte, so they are swapped wherever a tool or X wants it
 * highest.
 */
#include "sway_desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "platform/wayland/wayland_capture.h"
#include "platform/x11/reply.h"

namespace wayland_test {

// Red is the lowest byte, so 0x563412 prints as #123456.
std::string Hex(colour::ColorValue c) {
    if (c == platform::kInvalidPixel) {
        return "invalid";
    }
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 255, (c >> 8) & 255, (c >> 16) & 255);
    return text;
}

using colour::ColorValue;
using platform::ScreenPoint;
using platform::ScreenRect;

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
// It may have side effects, since it is called again after every 2 ms wait; those waits let Qt
// events through.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(2);
    }
    return true;
}

// Blocks for up to 20 seconds without running the event loop. A program that does not start,
// hangs, crashes or exits with a nonzero code gives nullopt; a successful one that prints nothing
// gives an empty array.
std::optional<QByteArray> Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<ColorValue> GrimPixel(ScreenPoint at) {
    const auto ppm =
        Run("grim", {"-g", QString("%1,%2 1x1").arg(at.x).arg(at.y), "-t", "ppm", "-"});
    if (!ppm || ppm->size() < 3) {
        return std::nullopt;
    }
    // A 1 x 1 logical box may come out as more pixels at a scale above 1; the
    // last is inside the box whatever the scale.
    const auto* rgb = reinterpret_cast<const unsigned char*>(ppm->constData() + ppm->size() - 3);
    return colour::Compose(rgb[0], rgb[1], rgb[2]);
}

bool Sway(const QStringList& command) { return Run("swaymsg", command).has_value(); }

VirtualPointer::VirtualPointer(const QString& tool, int width, int height) {
    process_.start(tool, {QString::number(width), QString::number(height)});
    process_.waitForStarted();
}

// End of input is the tool's signal to quit. If it is still there after 5 seconds it is killed,
// and the second wait makes sure it has gone before process_ is destroyed.
VirtualPointer::~VirtualPointer() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

// One line out, one line back: blocking for the answer keeps commands in step with the tool. The 5
// seconds apply to each wait, not to the whole exchange.
bool VirtualPointer::Send(const QByteArray& line) {
    process_.write(line + "\n");
    if (!process_.waitForBytesWritten(5000)) {
        return false;
    }
    // The buffer is checked first because the reply may have arrived during the write;
    // waitForReadyRead would then wait for data that is not coming. Half a line goes round again.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(5000)) {
            return false;
        }
    }
    return process_.readLine().trimmed() == "ok";
}

bool VirtualPointer::Move(ScreenPoint to) {
    return Send(QString("move %1 %2").arg(to.x).arg(to.y).toLatin1());
}
bool VirtualPointer::Press() { return Send("press"); }
bool VirtualPointer::Release() { return Send("release"); }

NativeWindow::NativeWindow(const QString& tool, int width, int height, ColorValue colour) {
    // The tool takes RRGGBB in hex, padded to six digits: pure blue, 0xFF0000 here, becomes
    // 0000ff.
    const int rgb = (colour & 255) << 16 | (colour & 0xFF00) | ((colour >> 16) & 255);
    process_.start(tool, {QString::number(width), QString::number(height),
                          QString("%1").arg(rgb, 6, 16, QChar('0'))});
    // The first whole line decides: shown_ becomes true just for "ready". A timeout or an early
    // exit leaves it unset.
    while (process_.waitForReadyRead(10000)) {
        if (process_.canReadLine()) {
            shown_ = process_.readLine().trimmed() == "ready";
            break;
        }
    }
}

NativeWindow::~NativeWindow() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

// The window is found by its app_id, so the command reaches every window that carries it.
bool NativeWindow::MoveTo(ScreenPoint to) {
    return Sway({"[app_id=\"colour-window\"]", "move", "absolute", "position",
                 QString::number(to.x), QString::number(to.y)});
}

XSession::XSession() {
    // xcb_connect returns an object even when it fails, so the destructor can disconnect in either
    // case. screen_ points into that connection's setup data and is valid no longer than the
    // connection.
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_) == 0) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
}

XSession::~XSession() { xcb_disconnect(connection_); }

bool XSession::Connected() const { return screen_ != nullptr; }

namespace {

// Widens 8 bits to X's 16 so that both ends fit: 0 stays 0 and 255 becomes 65535.
std::uint16_t Wide(int channel) { return static_cast<std::uint16_t>(channel * 257); }

}  // namespace

std::uint32_t XSession::Window(const ScreenRect& at, ColorValue colour,
                               std::optional<ColorValue> cursorColour) {
    // A cursor from two 1-bit pixmaps: all set is a square of the foreground
    // colour, an empty mask shows nothing.
    const int side = cursorColour ? 24 : 1;
    const xcb_pixmap_t shape = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 1, shape, screen_->root, static_cast<std::uint16_t>(side),
                      static_cast<std::uint16_t>(side));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t foreground = cursorColour ? 1 : 0;
    xcb_create_gc(connection_, gc, shape, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(side),
                              static_cast<std::uint16_t>(side)};
    // A new pixmap's contents are undefined, so it must be filled in both cases, with ones or with
    // zeros.
    xcb_poly_fill_rectangle(connection_, shape, gc, 1, &all);
    const ColorValue c = cursorColour.value_or(0);
    const xcb_cursor_t cursor = xcb_generate_id(connection_);
    // The same pixmap is source and mask, so the black background colour does not show. The hot
    // spot is the middle: at side 24 it is (12, 12), and the square reaches 12 pixels left of the
    // pointer and 11 right.
    xcb_create_cursor(connection_, cursor, shape, shape, Wide(c & 255), Wide((c >> 8) & 255),
                      Wide((c >> 16) & 255), 0, 0, 0, static_cast<std::uint16_t>(side / 2),
                      static_cast<std::uint16_t>(side / 2));

    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t pixel = static_cast<std::uint32_t>(
        (colour & 255) << 16 | (colour & 0xFF00) | ((colour >> 16) & 255));
    // A window with a cursor of its own is where drags start. It is a managed
    // window, as the program's is: sway holds the pointer for it from a press
    // until the release, so X follows the pointer over every other window.
    const bool managed = cursorColour.has_value();
    // XCB_CW_BACK_PIXEL, XCB_CW_OVERRIDE_REDIRECT, XCB_CW_EVENT_MASK, XCB_CW_CURSOR, in that order.
    const std::uint32_t values[] = {pixel, managed ? 0u : 1u,
                                    managed ? XCB_EVENT_MASK_BUTTON_PRESS |
                                                  XCB_EVENT_MASK_BUTTON_RELEASE |
                                                  XCB_EVENT_MASK_POINTER_MOTION
                                            : 0u,
                                    cursor};
    xcb_create_window(
        connection_, XCB_COPY_FROM_PARENT, window, screen_->root, static_cast<std::int16_t>(at.x),
        static_cast<std::int16_t>(at.y), static_cast<std::uint16_t>(at.width),
        static_cast<std::uint16_t>(at.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen_->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    if (managed) {
        // A fixed size makes sway float it; the class lets swaymsg find it.
        std::uint32_t hints[18] = {};
        hints[0] = 16 | 32;  // PMinSize | PMaxSize
        // Words 5 and 6 are the minimum width and height, 7 and 8 the maximum; equal pairs fix the
        // size. These properties go on before the window is mapped, when the window manager looks
        // at them.
        hints[5] = hints[7] = static_cast<std::uint32_t>(at.width);
        hints[6] = hints[8] = static_cast<std::uint32_t>(at.height);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        constexpr char kClass[] = "drag-start\0drag-start";
        // WM_CLASS is two null-terminated strings, instance then class. sizeof counts both nulls,
        // 22 bytes in all.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    }
    xcb_map_window(connection_, window);
    xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
    // A round trip: the reply means the server has handled the requests before it. It does not
    // mean sway has shown the result yet.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return window;
}

void XSession::Repaint(std::uint32_t window, ColorValue colour) {
    const std::uint32_t pixel = static_cast<std::uint32_t>(
        (colour & 255) << 16 | (colour & 0xFF00) | ((colour >> 16) & 255));
    // A new background alone leaves the old pixels in place; the clear, whose zero size means the
    // whole window, paints it.
    xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::optional<ScreenPoint> XSession::Pointer() {
    const auto reply = platform::Own(xcb_query_pointer_reply(
        connection_, xcb_query_pointer(connection_, screen_->root), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    return ScreenPoint{reply->root_x, reply->root_y};
}

// Asks for the pointer afresh on each try. On a timeout the last sample comes back as it is, so
// callers must check its status.
platform::CapturedSample ReadUnderPointer(platform::WaylandCapture& capture, XSession& x) {
    platform::CapturedSample sample;
    WaitFor([&] {
        sample = capture.Read(x.Pointer().value_or(platform::ScreenPoint{-1, -1}));
        return sample.status == platform::CapturedSample::Status::Read;
    });
    return sample;
}

void LetCapturesComeBack(platform::WaylandCapture& capture, XSession& x,
                         const std::function<bool(platform::ScreenPoint)>& move,
                         platform::ScreenPoint at, long captures) {
    // Counts from now: with 7 captures done and 3 asked for, it waits for 10.
    const long wanted = capture.CapturesDone() + captures;
    bool right = false;
    WaitFor([&] {
        // Steps the pointer between two neighbouring pixels, so around x 100 it goes 101, 100,
        // 101. It may end on either, and a timeout is not reported.
        right = !right;
        move({at.x + (right ? 1 : 0), at.y});
        (void)capture.Read(x.Pointer().value_or(at));
        return capture.CapturesDone() >= wanted;
    });
}

std::string CaptureState(const platform::WaylandCapture& capture) {
    std::string outputs;
    for (const auto& o : capture.Outputs()) {
        outputs += " (" + std::to_string(o.logical.x) + ", " + std::to_string(o.logical.y) + ") " +
                   std::to_string(o.logical.width) + " x " + std::to_string(o.logical.height) +
                   " logical, " + std::to_string(o.physicalWidth) + " x " +
                   std::to_string(o.physicalHeight) + " transform " + std::to_string(o.transform);
    }
    return "outputs" + outputs + "; captures done " + std::to_string(capture.CapturesDone()) +
           ", failed " + std::to_string(capture.CapturesFailed()) +
           ", one in flight: " + (capture.CaptureInFlight() ? "yes" : "no");
}

}  // namespace wayland_test
