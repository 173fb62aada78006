/*
 * Reads the pointer position and single pixels of one chosen window through Qt's X connection. The
 * constructor looks up the connection and the first screen's root, and GetPixel also needs
 * SetWindow to have been called. A pixel read turns the root point into window coordinates, checks
 * it against the window's size, fetches a 1 by 1 image and decodes it with the masks of its
 * visual. Failures along that path give kInvalidPixel.
 */
#include "x11_window_screen.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <bit>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// xcb allocates replies with malloc, so they must go back through free and not delete.
struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

// Needs a running QGuiApplication. The result is null when Qt runs on another platform, and
// otherwise belongs to Qt, so it must not be closed here.
xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

// Points into the setup data that the connection owns: valid while the connection lives, and not
// to be freed.
const xcb_screen_t* FirstScreen(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

// The setup lists visuals under their depths, hence the two loops. Null means that this screen has
// no such visual.
const xcb_visualtype_t* VisualOf(const xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem != 0;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == id) {
                return visual.data;
            }
        }
    }
    return nullptr;
}

// Storage size can exceed depth: a depth of 24 is commonly stored in 32 bits, which makes 4 bytes
// per pixel. An unlisted depth gives 0, which GetPixel rejects.
int BitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
         xcb_format_next(&format)) {
        if (format.data->depth == depth) {
            return format.data->bits_per_pixel;
        }
    }
    return 0;
}

// One 8-bit channel from a TrueColor pixel; XWayland's visuals have no other width.
int Channel(std::uint32_t pixel, std::uint32_t mask) {
    if (std::popcount(mask) != 8) {
        return 0;
    }
    // Pixel 0x00336699 with mask 0x0000FF00 leaves 0x6600, and shifting by the mask's 8 trailing
    // zeros gives 0x66, or 102.
    return static_cast<int>((pixel & mask) >> std::countr_zero(mask));
}

}  // namespace

bool RootWindowReadable() {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) {
        return false;
    }
    const xcb_get_image_cookie_t read = xcb_get_image(
        connection, XCB_IMAGE_FORMAT_Z_PIXMAP, FirstScreen(connection)->root, 0, 0, 1, 1, ~0u);
    xcb_generic_error_t* error = nullptr;
    const ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection, read, &error));
    // The caller owns the error; free accepts null, so success needs no separate path.
    std::free(error);
    return reply != nullptr;
}

X11WindowScreen::X11WindowScreen() : connection_(QtConnection()) {
    if (connection_ != nullptr) {
        root_ = FirstScreen(connection_)->root;
    }
}

ScreenPoint X11WindowScreen::GetCursorPos() {
    if (connection_ == nullptr) {
        return {};
    }
    // Waits for one round trip. The root coordinates it returns are the ones that GetPixel
    // expects.
    const ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (!reply) {
        return {};
    }
    return {reply->root_x, reply->root_y};
}

colour::ColorValue X11WindowScreen::GetPixel(ScreenPoint at) {
    // The protocol carries coordinates in 16 bits. Without this check, 40000 would wrap to -25536
    // and name another point.
    if (connection_ == nullptr || window_ == 0 || at.x < -32768 || at.y < -32768 || at.x > 32767 ||
        at.y > 32767) {
        return kInvalidPixel;
    }
    // Both questions go out before either answer is awaited: one round trip.
    const auto translate =
        xcb_translate_coordinates(connection_, root_, window_, static_cast<std::int16_t>(at.x),
                                  static_cast<std::int16_t>(at.y));
    const auto geometry = xcb_get_geometry(connection_, window_);
    const ReplyPtr<xcb_translate_coordinates_reply_t> inside(
        xcb_translate_coordinates_reply(connection_, translate, nullptr));
    const ReplyPtr<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection_, geometry, nullptr));
    // Valid positions end one short of the size: a width of 100 allows 0 to 99. Either reply may
    // be null, for instance if the window has been destroyed.
    if (!inside || !size || inside->dst_x < 0 || inside->dst_y < 0 ||
        inside->dst_x >= size->width || inside->dst_y >= size->height) {
        return kInvalidPixel;
    }

    xcb_generic_error_t* error = nullptr;
    // This request needs the translated point, so it costs a second round trip. It can still fail
    // if the window changed after the geometry reply.
    const ReplyPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_,
                                          inside->dst_x, inside->dst_y, 1, 1, ~0u),
                            &error));
    std::free(error);
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // A failed image leaves 0 bytes and a null visual, so the single check below covers it too.
    const int bytes = image ? BitsPerPixel(setup, image->depth) / 8 : 0;
    const xcb_visualtype_t* visual =
        image ? VisualOf(FirstScreen(connection_), image->visual) : nullptr;
    // The null test must come before the class is read. Three 8-bit channels need at least 3
    // bytes, and the length check keeps the loop below inside the reply.
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || bytes < 3 ||
        xcb_get_image_data_length(image.get()) < bytes) {
        return kInvalidPixel;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    const bool msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    std::uint32_t pixel = 0;
    for (int i = 0; i < bytes; ++i) {
        // Builds the value from its most significant byte down. Bytes 99 66 33 00 in LSB-first
        // order are read from the last to the first and give 0x00336699.
        pixel = (pixel << 8) | data[msbFirst ? i : bytes - 1 - i];
    }
    return colour::Compose(Channel(pixel, visual->red_mask), Channel(pixel, visual->green_mask),
                           Channel(pixel, visual->blue_mask));
}

}  // namespace platform
