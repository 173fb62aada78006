#pragma once

#include <cstdint>
#include <optional>

#include "screen.h"

struct xcb_connection_t;

namespace platform {

// The screen of an X server, read on Qt's own connection. The X server works in
// physical pixels, so unlike QCursor::pos() and QScreen::grabWindow this gives
// the exact pixel under the pointer at any scale factor and on every monitor
// that shares the root window.
class X11Screen final : public Screen {
public:
    // Uses the running QGuiApplication's X connection; it must be on xcb.
    X11Screen();
    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    [[nodiscard]] ScreenPoint GetCursorPos() override;

    [[nodiscard]] bool CanReadArea() const override { return supported_; }
    // A relative warp: the server moves the pointer and keeps it on the screen.
    void MovePointerBy(int dx, int dy) override;

protected:
    // Reading needs no resource of its own on X11: each read is one request.
    void AcquireContext() override {}
    [[nodiscard]] colour::ColorValue GetPixel(ScreenPoint at) override;
    void ReleaseContext() override {}

private:
    struct ChannelMask {
        std::uint32_t mask = 0;
        int shift = 0;
        int bits = 0;
    };
    [[nodiscard]] static ChannelMask MaskOf(std::uint32_t mask);
    [[nodiscard]] static int Channel(std::uint32_t pixel, const ChannelMask& channel);
    // One GetImage of the pixel at `at` or, while the area is wanted, of the
    // readable part of the area around it.
    struct Read {
        ScreenPoint at;
        ScreenRect rect;
        unsigned int sequence = 0;
    };
    [[nodiscard]] ScreenRect RectFor(ScreenPoint at) const;
    [[nodiscard]] Read RequestRead(ScreenPoint at);
    [[nodiscard]] colour::ColorValue DecodePixel(const std::uint8_t* bytes) const;
    void KeepArea(const Read& read, const std::uint8_t* data, int length);
    void DropPixelAhead();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    bool supported_ = false;  // a TrueColor root visual of 24 or more bits per pixel
    int bytesPerPixel_ = 0;
    int scanlinePad_ = 32;  // bits
    bool msbFirst_ = false;
    ScreenRect rootRect_;
    ChannelMask red_, green_, blue_;

    // A pointer at rest reads the same pixel on every tick. GetCursorPos sends a
    // read of the pixel last read right behind the pointer query, so that case
    // costs one round trip instead of two; GetPixel drops it when the pointer
    // has moved. The server answers requests in order, so the early read is
    // still taken after the pointer's position. While the area is wanted the
    // early read is of the area, so a resting pointer still costs one trip.
    std::optional<ScreenPoint> lastRead_;
    std::optional<Read> pixelAhead_;  // the early read
};

}  // namespace platform
