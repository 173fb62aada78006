#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pixel_format.h"
#include "screen.h"

struct xcb_connection_t;

namespace platform {

// The screens of an X server, read on Qt's own connection. A real X server
// works in physical pixels, so unlike QCursor::pos() and QScreen::grabWindow
// this gives the exact pixel under the pointer at any scale factor and on every
// monitor that shares the root window. On a display with several X screens it
// reads the screen that the pointer is on.
class X11Screen final : public Screen {
public:
    // Uses the running QGuiApplication's X connection, if Qt runs on one.
    X11Screen();
    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    // False when Qt has no X connection (the offscreen or a Wayland backend).
    [[nodiscard]] bool Connected() const { return connection_ != nullptr; }

    // Whether the server lets us read the root window, tried with one pixel. A
    // real X server does. XWayland refuses (BadMatch) everywhere: its root is in
    // logical pixels, and what native Wayland windows and the desktop show never
    // reaches it.
    [[nodiscard]] bool RootReadable();
    // Where the root cannot be read, XWayland still keeps the pixels of each X
    // window: from now on reads come from `window` (our own), and a point
    // outside it reads as kInvalidPixel. No area is read then.
    void ReadOnlyWindow(std::uint32_t window) { ownWindow_ = window; }

    // A point that no read accepts when the pointer cannot be queried.
    [[nodiscard]] ScreenPoint GetCursorPos() override;
    [[nodiscard]] bool ButtonsHeld() const override;

    [[nodiscard]] bool CanReadArea() const override;
    // A relative warp: the server moves the pointer and keeps it on the screen.
    void MovePointerBy(int dx, int dy) override;

protected:
    // Reading needs no resource of its own on X11: each read is one request.
    void AcquireContext() override {}
    [[nodiscard]] colour::ColorValue GetPixel(ScreenPoint at) override;
    void ReleaseContext() override {}

private:
    struct Root {
        std::uint32_t window = 0;
        std::uint32_t colormap = 0;  // the default colormap, which the screen shows
        std::uint32_t visual = 0;    // the root visual, which `format` decodes
        ScreenRect rect;             // the root's size, which a read must stay within
        PixelFormat format;
    };
    // Where a read is taken: a point on one of the screens.
    struct Place {
        int screen = -1;
        ScreenPoint at;
        friend bool operator==(const Place&, const Place&) = default;
    };
    // Requests sent early, and what their replies will be for.
    struct Ahead {
        Place place;
        ScreenRect rect;  // what the image request reads
        unsigned int image = 0;
        std::optional<unsigned int> colours;  // for dynamic formats: the last pixel value's colour
        std::uint32_t coloursOf = 0;
    };

    // The pixel at the place or, while the area is wanted, the part of the
    // area around it that lies on the root (a read reaching past the root fails
    // as a whole); a point off the root is read alone and fails as before.
    [[nodiscard]] ScreenRect RectFor(const Place& place) const;
    [[nodiscard]] unsigned int RequestImage(const Place& place, const ScreenRect& rect);
    void KeepArea(const Root& root, ScreenPoint at, const ScreenRect& rect,
                  std::span<const std::uint8_t> data, colour::ColorValue centre);
    [[nodiscard]] unsigned int RequestColour(const Root& root, std::uint32_t pixel);
    // What the server reports for `pixel` now, from a reply to RequestColour.
    void TakeColour(Root& root, unsigned int request, std::uint32_t pixel);
    void DropAhead();
    // The pixel at `at` of ownWindow_, decoded as the root's format.
    [[nodiscard]] colour::ColorValue ReadOwnWindow(const Root& root, ScreenPoint at);

    xcb_connection_t* connection_ = nullptr;
    std::vector<Root> roots_;
    std::uint32_t ownWindow_ = 0;  // set where only our own window can be read
    int defaultScreen_ = 0;
    int pointerScreen_ = 0;      // the screen the last pointer query found
    std::uint16_t buttons_ = 0;  // its button mask
    bool buttonsKnown_ = false;

    // A pointer at rest reads the same pixel on every tick. GetCursorPos sends a
    // read of the pixel last read right behind the pointer query, so that case
    // costs one round trip instead of two; GetPixel drops it when the pointer
    // has moved. The server answers requests in order, so the early read is
    // still taken after the pointer's position. While the area is wanted the
    // early read is of the area, so a resting pointer still costs one trip.
    std::optional<Place> lastRead_;
    std::uint32_t lastPixelValue_ = 0;
    std::optional<Ahead> ahead_;
};

}  // namespace platform
