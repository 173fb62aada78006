/*
 * Reads the roots and their pixel formats once from Qt's X connection, then serves requests split
 * in two: a send half returns the request's sequence number, and the matching take half rebuilds
 * the cookie from it and waits for the reply. Each number is to be taken or discarded once. After
 * construction the methods use the connection unchecked, so callers ask Connected() first.
 */
#include "connection.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>

#include "formats.h"

namespace platform {

X11Connection::X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt's offscreen backend answers with a null connection.
    if (x11 == nullptr || x11->connection() == nullptr) {
        // Leaves connection_ null and roots_ empty, so RootOf has nothing to index on this path.
        return;
    }
    connection_ = x11->connection();
    // Qt opens the screen that DISPLAY names.
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY itself; ":0.1" gives screen 1. A result of 0 means that
    // the name could not be parsed.
    if (xcb_parse_display(nullptr, &host, &display, &defaultScreen_) == 0) {
        defaultScreen_ = 0;
    }
    // xcb allocates the host name for the caller to free; only the screen number is kept.
    std::free(host);
    std::vector<PixelFormat> formats = QueryFormats(connection_);
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (std::size_t i = 0; screen.rem != 0; xcb_screen_next(&screen), ++i) {
        // QueryFormats and this loop both follow the setup's screen order, so entry i belongs to
        // this root.
        roots_.push_back({screen.data->root,
                          screen.data->default_colormap,
                          screen.data->root_visual,
                          {0, 0, screen.data->width_in_pixels, screen.data->height_in_pixels},
                          std::move(formats[i])});
    }
    // A screen number beyond the roots, such as 5 where there are two, falls back to 0.
    if (defaultScreen_ < 0 || defaultScreen_ >= static_cast<int>(roots_.size())) {
        defaultScreen_ = 0;
    }
}

unsigned int X11Connection::SendPointerQuery() {
    return xcb_query_pointer(connection_, RootOf(defaultScreen_).window).sequence;
}

X11Connection::Pointer X11Connection::TakePointer(unsigned int request) {
    const auto reply = TakeReply(xcb_query_pointer_reply, connection_, {request});
    if (!reply) {
        // The default Pointer: no screen, (-1, -1) and buttons held.
        return {};
    }
    // On another X screen than the queried window's, root_x and root_y are on
    // the root that the reply names.
    const auto on = std::find_if(roots_.begin(), roots_.end(),
                                 [&](const Root& root) { return root.window == reply->root; });
    if (on == roots_.end()) {
        return {};
    }
    constexpr std::uint16_t kCoreButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 |
                                           XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 |
                                           XCB_BUTTON_MASK_5;
    // The mask knows buttons 1 to 5 only; a drag held by a side button counts as held.
    constexpr Qt::MouseButtons kMaskedButtons = Qt::LeftButton | Qt::MiddleButton | Qt::RightButton;
    // Qt is asked only about buttons other than left, middle and right; those three are judged by
    // the server's mask alone.
    const bool held = (reply->mask & kCoreButtons) != 0 ||
                      (QGuiApplication::mouseButtons() & ~kMaskedButtons) != Qt::NoButton;
    // The position in roots_ is the screen number that RootOf takes.
    return {static_cast<int>(on - roots_.begin()), {reply->root_x, reply->root_y}, held};
}

// The casts keep 16 bits only, so the rect must already lie within X's range: x = 40000 would go
// out as -25536. ~0u asks for all planes.
unsigned int X11Connection::SendGetImage(xcb_window_t window, const ScreenRect& rect) {
    return xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                         static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                         static_cast<std::uint16_t>(rect.width),
                         static_cast<std::uint16_t>(rect.height), ~0u)
        .sequence;
}

ReplyPtr<xcb_get_image_reply_t> X11Connection::TakeImage(unsigned int request) {
    return TakeReply(xcb_get_image_reply, connection_, {request});
}

void X11Connection::Discard(unsigned int request) { xcb_discard_reply(connection_, request); }

unsigned int X11Connection::SendColourQuery(const Root& root, std::uint32_t pixel) {
    return xcb_query_colors(connection_, root.colormap, 1, &pixel).sequence;
}

// The reply lists colours without their pixel values, so `pixel` must be the one given to
// SendColourQuery. When the query fails, the format keeps what it had.
void X11Connection::TakeColour(Root& root, unsigned int request, std::uint32_t pixel) {
    const auto reply = TakeReply(xcb_query_colors_reply, connection_, {request});
    if (reply && xcb_query_colors_colors_length(reply.get()) == 1) {
        const xcb_rgb_t rgb = *xcb_query_colors_colors(reply.get());
        root.format.Store(pixel, {rgb.red, rgb.green, rgb.blue});
    }
}

// The span points into `reply`, so the reply must outlive it.
std::span<const std::uint8_t> ImageRows(const xcb_get_image_reply_t& reply,
                                        const ImageLayout& layout, int width, int height) {
    // With 12 bytes a row and 2 rows, a reply of 23 bytes gives an empty span, and one of 24 or
    // more gives exactly 24.
    const int bytes = layout.RowBytes(width) * height;
    // xcb's accessors take a non-const reply, though they only read it.
    auto& image = const_cast<xcb_get_image_reply_t&>(reply);
    if (xcb_get_image_data_length(&image) < bytes) {
        return {};
    }
    return {xcb_get_image_data(&image), static_cast<std::size_t>(bytes)};
}

}  // namespace platform
