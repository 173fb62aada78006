#pragma once

// What the Wayland screen's tests drive on a real headless sway (run inside
// tests/wayland/run-with-sway): a native window of one colour, X11 windows on
// XWayland, the virtual pointer, and grim and swaymsg for what the compositor
// itself says. Each wait gives up after a generous time and says what it
// waited for; nothing here measures how long anything took.

#include <xcb/xcb.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "colour/colour_value.h"
#include "platform/desktop_capture.h"
#include "platform/pixel_area.h"

namespace platform {
class WaylandCapture;
}

namespace wayland_test {

// The colours the tests put on the desktop, and the cursor's.
inline const colour::ColorValue kNative = colour::Compose(0xC8, 0x32, 0x14);
inline const colour::ColorValue kX11 = colour::Compose(0x14, 0xC8, 0x64);
inline const colour::ColorValue kPressGrey = colour::Compose(0x80, 0x80, 0x80);
inline const colour::ColorValue kDesktop = colour::Compose(0x3C, 0x5A, 0x78);  // run-with-sway's
inline const colour::ColorValue kCursor = colour::Compose(0xFF, 0x00, 0xFF);

// "#RRGGBB", or "invalid" for a pixel that could not be read.
std::string Hex(colour::ColorValue c);

// Runs the event loop until `done` holds; false when it never did.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// A command's standard output, or nothing when it failed.
std::optional<QByteArray> Run(const QString& program, const QStringList& arguments);

// The screen's pixel at a logical point, as grim reads it.
std::optional<colour::ColorValue> GrimPixel(platform::ScreenPoint at);

bool Sway(const QStringList& command);

// The pointer of a seat with no devices, moved and clicked through
// zwlr_virtual_pointer_v1 in logical pixels of a layout of the given size.
class VirtualPointer {
public:
    VirtualPointer(const QString& tool, int width, int height);
    ~VirtualPointer();
    bool Move(platform::ScreenPoint to);
    bool Press();
    bool Release();

private:
    bool Send(const QByteArray& line);
    QProcess process_;
};

// A native Wayland window of one colour, placed with swaymsg.
class NativeWindow {
public:
    NativeWindow(const QString& tool, int width, int height, colour::ColorValue colour);
    ~NativeWindow();
    [[nodiscard]] bool Shown() const { return shown_; }
    bool MoveTo(platform::ScreenPoint to);

private:
    QProcess process_;
    bool shown_ = false;
};

// Our own connection to XWayland: windows of one colour and the pointer's place.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    [[nodiscard]] bool Connected() const;

    // A window of one colour at a logical rectangle. Without `cursorColour` it
    // is override-redirect, exactly where asked, with an empty cursor. With it,
    // it is where drags start: a managed window of fixed size, which sway
    // floats and swaymsg finds by its class "drag-start", whose cursor is a
    // 24 x 24 square of that colour with the hot spot in the middle.
    std::uint32_t Window(const platform::ScreenRect& at, colour::ColorValue colour,
                         std::optional<colour::ColorValue> cursorColour = std::nullopt);
    void Repaint(std::uint32_t window, colour::ColorValue colour);
    // Where X has the pointer now.
    [[nodiscard]] std::optional<platform::ScreenPoint> Pointer();

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

// Reads at X's pointer, as a drag's tick does, until the read holds the pixel.
platform::CapturedSample ReadUnderPointer(platform::WaylandCapture& capture, XSession& x);

// Reads at X's pointer while `captures` more captures come back, moving the
// pointer (`move`) a pixel right of `at` and back so that the screen changes:
// a region waits for a change.
void LetCapturesComeBack(platform::WaylandCapture& capture, XSession& x,
                         const std::function<bool(platform::ScreenPoint)>& move,
                         platform::ScreenPoint at, long captures);

// The outputs as the module has them and what it has captured, for a
// failure's message.
std::string CaptureState(const platform::WaylandCapture& capture);

}  // namespace wayland_test
