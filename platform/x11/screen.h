#pragma once

#include <cstdint>
#include <optional>

#include "connection.h"
#include "platform/screen.h"

namespace platform {

// The screens of an X server, read from their root windows on Qt's own
// connection. A real X server works in the monitors' device pixels (its root
// pixels), so unlike QCursor::pos() and QScreen::grabWindow this gives the
// exact pixel under the pointer at any scale factor and on every monitor that
// shares the root window. On a display with several X screens it reads the
// screen that the pointer is on; the area around a pixel is read on Qt's own X
// screen only, where the magnifier shows.
class X11Screen final : public Screen {
public:
    explicit X11Screen(X11Connection& x);
    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    // Whether the server lets us read the root window, tried with one pixel. A
    // real X server does. XWayland refuses (BadMatch) everywhere: its root is in
    // logical pixels, and what native Wayland windows and the desktop show never
    // reaches it.
    [[nodiscard]] static bool RootReadable(X11Connection& x);

    [[nodiscard]] CursorPos GetCursorPos() override;
    [[nodiscard]] bool CanReadArea() const override;
    // A relative warp: the server moves the pointer and keeps it on the screen.
    void MovePointerBy(int dx, int dy) override;

protected:
    // Reading needs no resource of its own on X11: each read is one request.
    void AcquireContext() override {}
    [[nodiscard]] Sample ReadPixel(ScreenPoint at, ReadKind kind, bool wantArea) override;
    void ReleaseContext() override {}

private:
    // Where a read is taken: a point on one of the screens, alone or with its area.
    struct Place {
        int screen = -1;
        ScreenPoint at;
        bool area = false;
        friend bool operator==(const Place&, const Place&) = default;
    };
    // A pointer at rest reads the same pixel on every tick. So the pointer
    // query carries a read of the place last read right behind it, and that
    // case costs one round trip instead of two; the server answers requests in
    // order, so the early read is still taken after the pointer's position.
    // A read of another place drops it.
    struct ReadAhead {
        Place place;
        ScreenRect rect;  // what the image request reads
        unsigned int image = 0;
        std::optional<unsigned int> colours;  // for dynamic formats: the last pixel value's colour
        std::uint32_t coloursOf = 0;
    };

    // The pixel at the place or, with its area, the part of the area that lies
    // on the root (a read reaching past the root fails as a whole); a point off
    // the root is read alone and fails as before.
    [[nodiscard]] ScreenRect RectFor(const Place& place);
    void SendReadAhead();
    void DropReadAhead();
    // The neighbours decode through the screen's format like the centre; on a
    // writable colormap they show what it held at the last refresh, the centre
    // what the server reports now.
    [[nodiscard]] static PixelArea AreaOf(const X11Connection::Root& root, ScreenPoint at,
                                          const ScreenRect& rect,
                                          std::span<const std::uint8_t> data,
                                          colour::ColorValue centre);

    X11Connection& x_;
    std::optional<int> pointerScreen_;  // the screen the last pointer query found
    std::optional<Place> lastRead_;
    std::uint32_t lastPixelValue_ = 0;
    std::optional<ReadAhead> ahead_;
};

}  // namespace platform
