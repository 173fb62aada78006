#pragma once

// Qt's own X connection as the screens that read through X use it: the roots
// and what their pixels mean, the pointer query, and image reads with their
// decoding. Shared by the X11 screen and the own-window screen.

#include <xcb/xcb.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "platform/pixel_area.h"
#include "platform/pixel_format.h"
#include "reply.h"

namespace platform {

// X coordinates are signed 16-bit: no window or read reaches past this.
inline constexpr int kMaxXCoordinate = std::numeric_limits<std::int16_t>::max();

class X11Connection {
public:
    struct Root {
        xcb_window_t window = 0;
        xcb_colormap_t colormap = 0;  // the default colormap, which the screen shows
        xcb_visualid_t visual = 0;    // the root visual, which `format` decodes
        ScreenRect rect;              // the root's size, which a read must stay within
        PixelFormat format;
    };
    // What a pointer query found; no screen when it failed.
    struct Pointer {
        std::optional<int> screen;
        ScreenPoint at{-1, -1};   // a point that no read accepts
        bool buttonsHeld = true;  // unknown counts as held
    };

    // The running QGuiApplication's X connection, if Qt runs on one.
    X11Connection();

    // False when Qt has no X connection (the offscreen or a Wayland backend).
    [[nodiscard]] bool Connected() const { return connection_ != nullptr; }
    [[nodiscard]] xcb_connection_t* Get() const { return connection_; }
    [[nodiscard]] int DefaultScreen() const { return defaultScreen_; }
    [[nodiscard]] Root& RootOf(int screen) { return roots_[static_cast<std::size_t>(screen)]; }
    [[nodiscard]] const std::vector<Root>& Roots() const { return roots_; }

    // The pointer query in two halves, so that other requests can go out
    // behind it and share its round trip.
    [[nodiscard]] unsigned int SendPointerQuery();
    [[nodiscard]] Pointer TakePointer(unsigned int request);

    // An image of `rect` of `window`, in the same two halves.
    [[nodiscard]] unsigned int SendGetImage(xcb_window_t window, const ScreenRect& rect);
    [[nodiscard]] ReplyPtr<xcb_get_image_reply_t> TakeImage(unsigned int request);
    [[nodiscard]] ReplyPtr<xcb_get_image_reply_t> GetImage(xcb_window_t window,
                                                           const ScreenRect& rect) {
        return TakeImage(SendGetImage(window, rect));
    }
    // A reply that is no longer wanted.
    void Discard(unsigned int request);

    // What the server reports for `pixel` now, asked and then stored in the root's format.
    [[nodiscard]] unsigned int SendColourQuery(const Root& root, std::uint32_t pixel);
    void TakeColour(Root& root, unsigned int request, std::uint32_t pixel);

private:
    xcb_connection_t* connection_ = nullptr;
    std::vector<Root> roots_;
    int defaultScreen_ = 0;
};

// The rows of an image reply of `width` x `height` pixels in `layout`; empty
// when the reply holds fewer bytes than that.
[[nodiscard]] std::span<const std::uint8_t> ImageRows(const xcb_get_image_reply_t& reply,
                                                      const ImageLayout& layout, int width,
                                                      int height);

}  // namespace platform
