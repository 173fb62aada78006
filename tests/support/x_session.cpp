/*
 * Connects to the X server as a separate client, puts up windows of known colours, injects pointer
 * input through XTEST, and reads pixels and the cursor image back. The constructor picks the
 * screen and records its pixel layout, which reading a row later needs to decode image data. It
 * leaves a message in problem_ when something required is missing, and the drawing and input
 * methods count on that being empty. Colours pass through the default colormap in both directions.
 * Methods that draw or press buttons end in a round trip, so the server has processed their
 * requests when they return.
 */
#include "x_session.h"

#include <poll.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/x11/reply.h"

namespace xtest {

namespace {

// X carries positions as signed and sizes as unsigned 16-bit numbers. These casts wrap rather than
// clamp, so callers must stay in range: 70000 would become 4464 in either.
std::int16_t Coord(int value) { return static_cast<std::int16_t>(value); }
std::uint16_t Extent(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace

// Sends a cheap request and polls for its reply instead of blocking on it, so a stalled server
// cannot hang the caller. An X error or a broken connection also settles the request, but with a
// null reply, and so counts as not answered.
bool AnswersWithin(xcb_connection_t* c, std::chrono::milliseconds timeout) {
    const unsigned int sequence = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, sequence, &reply, &error) != 0) {
            const bool answered = reply != nullptr;
            std::free(reply);
            std::free(error);
            return answered;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Lets xcb drop the reply if it still comes; nobody will ask for this sequence number
            // again.
            xcb_discard_reply(c, sequence);
            return false;
        }
        // The cast above rounds down, so 2.7 ms left becomes 2, and the added one lets poll sleep
        // 3 ms, past the deadline instead of just short of it. Waking early, for an event as well
        // as for the reply, only repeats the loop.
        poll(&socket, 1, static_cast<int>(left.count()) + 1);
    }
}

XSession::XSession() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        problem_ = "cannot connect to the X server; run through tests/run-with-xvfb";
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    auto roots = xcb_setup_roots_iterator(setup);
    // The display name may choose a screen other than the first: with :0.1 the iterator takes one
    // step.
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&roots);
    screen_ = roots.data;
    lsbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Image data follows the pixmap format listed for the root's depth, not the depth itself: a
    // depth of 24 is commonly stored in 32 bits a pixel.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
        if (f.data->depth == screen_->root_depth) {
            bitsPerPixel_ = f.data->bits_per_pixel;
            scanlinePad_ = f.data->scanline_pad;
        }
    }
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem != 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen_->root_visual) visual_ = v.data;
        }
    }
    // Row relies on the visual's red, green and blue masks, which have meaning only in these two
    // classes, and on pixels that fill whole bytes.
    const bool decomposed =
        visual_ != nullptr && (visual_->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                               visual_->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
    if (!decomposed || (bitsPerPixel_ != 16 && bitsPerPixel_ != 24 && bitsPerPixel_ != 32)) {
        problem_ = "the root visual is not TrueColor or DirectColor of 16, 24 or 32 bits a pixel";
        return;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        problem_ = "the X server has no XTEST";
        return;
    }
    // Missing XFixes is not a problem_: xfixes_ stays false and only Cursor has nothing to return.
    if (const auto* fixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
        fixes != nullptr && fixes->present != 0) {
        // GetCursorImage needs version 1 or later announced first.
        auto version = platform::Own(xcb_xfixes_query_version_reply(
            connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
        xfixes_ = version && version->major_version >= 1;
    }
}

XSession::~XSession() {
    if (connection_ == nullptr) return;
    // A button pressed through XTEST can stay down after its client has gone, so it is released
    // while the connection still exists. With problem_ set, the connection may be broken or XTEST
    // absent, so no input is sent.
    if (problem_.empty()) ReleaseAll();
    // Our windows and pixmaps go with the connection.
    xcb_disconnect(connection_);
}

void XSession::Sync() {
    // Waiting for a reply flushes the output buffer, and the server handles one client's requests
    // in order, so this answer follows all earlier work. The focus itself is thrown away.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Costs a round trip, as the server chooses the pixel. A level of 0x80 is asked for as 0x8000; a
// failed allocation gives pixel 0.
std::uint32_t XSession::PixelValue(Rgb colour) const {
    // As xsetroot and other X clients ask for #RRGGBB: each channel in the top byte of 16 bits.
    auto wide = [](int level) { return static_cast<std::uint16_t>(level << 8); };
    auto reply = platform::Own(
        xcb_alloc_color_reply(connection_,
                              xcb_alloc_color(connection_, screen_->default_colormap,
                                              wide(colour.r), wide(colour.g), wide(colour.b)),
                              nullptr));
    return reply ? reply->pixel : 0;
}

xcb_window_t XSession::ColourWindow(int x, int y, int width, int height, Rgb colour) {
    const xcb_window_t window = xcb_generate_id(connection_);
    // The values must follow the mask's bits from low to high: background first, then
    // override-redirect, which keeps a window manager from moving or framing the window.
    const std::uint32_t values[] = {PixelValue(colour), 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, Coord(x), Coord(y),
                      Extent(width), Extent(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    Sync();
    return window;
}

// Draws one 2x2 tile off screen and makes it the window's background. The server repeats it from
// the window's corner and restores it after an exposure, so no repainting is needed here.
xcb_window_t XSession::Checkerboard(int x, int y, int width, int height, Rgb even, Rgb odd) {
    const xcb_pixmap_t tile = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, tile, screen_->root, 2, 2);
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t evenPixel = PixelValue(even);
    xcb_create_gc(connection_, gc, tile, XCB_GC_FOREGROUND, &evenPixel);
    const xcb_rectangle_t whole{0, 0, 2, 2};
    xcb_poly_fill_rectangle(connection_, tile, gc, 1, &whole);
    const std::uint32_t oddPixel = PixelValue(odd);
    xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, &oddPixel);
    // The tile is all `even` by now; (1, 0) and (0, 1) are its two cells where x + y is odd.
    const xcb_rectangle_t odds[] = {{1, 0, 1, 1}, {0, 1, 1, 1}};
    xcb_poly_fill_rectangle(connection_, tile, gc, 2, odds);
    xcb_free_gc(connection_, gc);

    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {tile, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, Coord(x), Coord(y),
                      Extent(width), Extent(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_free_pixmap(connection_, tile);  // the window keeps its own reference
    xcb_map_window(connection_, window);
    Sync();
    return window;
}

xcb_window_t XSession::UnpaintedWindow(int x, int y, int width, int height) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, Coord(x), Coord(y),
                      Extent(width), Extent(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    Sync();
    return window;
}

void XSession::Paint(xcb_window_t window, int x, int y, int width, int height, Rgb colour) {
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t pixel = PixelValue(colour);
    xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t rect{Coord(x), Coord(y), Extent(width), Extent(height)};
    xcb_poly_fill_rectangle(connection_, window, gc, 1, &rect);
    xcb_free_gc(connection_, gc);
    Sync();
}

void XSession::SetRootColour(Rgb colour) {
    const std::uint32_t pixel = PixelValue(colour);
    xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXEL, &pixel);
    // Changing the background does not repaint what is on screen; the clear does. A width and
    // height of 0 reach to the window's far edges.
    xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);
    Sync();
}

// Replaces the whole property on the root, so `resources` must hold the full list; nothing is
// merged with what was there. Without the atom, nothing changes.
void XSession::SetResources(const std::string& resources) {
    const char name[] = "RESOURCE_MANAGER";
    auto atom = platform::Own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr));
    if (!atom) return;
    if (resources.empty()) {
        xcb_delete_property(connection_, screen_->root, atom->atom);
    } else {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root, atom->atom,
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(resources.size()),
                            resources.data());
    }
    Sync();
}

// Reads raw pixel values from an image of the root, then has the server turn them into colours.
// The result is the whole row or empty, never a part. An area reaching off the screen makes the
// image request fail, and so gives an empty row.
std::vector<Rgb> XSession::Row(int x, int y, int width) {
    auto image = platform::Own(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                          Coord(x), Coord(y), Extent(width), 1, ~0u),
                            nullptr));
    const int bytesPerPixel = bitsPerPixel_ / 8;
    // Padding can make the data longer than the pixels need, so only too little is refused: 3
    // pixels of 16 bits take 6 bytes, but 8 when lines are padded to 32 bits.
    if (!image || xcb_get_image_data_length(image.get()) < width * bytesPerPixel) return {};
    const std::uint8_t* data = xcb_get_image_data(image.get());
    std::vector<std::uint32_t> pixels;
    for (int col = 0; col < width; ++col) {
        const std::uint8_t* p = data + col * bytesPerPixel;
        std::uint32_t value = 0;
        for (int i = 0; i < bytesPerPixel; ++i) {
            // On an LSB-first server the bytes 33 22 11 00 give 0x00112233; an MSB-first one sends
            // 00 11 22 33 for the same value.
            const int shift = lsbFirst_ ? 8 * i : 8 * (bytesPerPixel - 1 - i);
            value |= std::uint32_t{p[i]} << shift;
        }
        // Bits outside the channel masks, such as the spare byte of a 24-bit pixel stored in 32,
        // are not part of the colour.
        pixels.push_back(value & (visual_->red_mask | visual_->green_mask | visual_->blue_mask));
    }
    // What the server itself says each pixel shows, by the top byte of each channel.
    auto colours = platform::Own(xcb_query_colors_reply(
        connection_,
        xcb_query_colors(connection_, screen_->default_colormap,
                         static_cast<std::uint32_t>(pixels.size()), pixels.data()),
        nullptr));
    if (!colours || xcb_query_colors_colors_length(colours.get()) != width) return {};
    const xcb_rgb_t* rgb = xcb_query_colors_colors(colours.get());
    std::vector<Rgb> row;
    for (int col = 0; col < width; ++col) {
        row.push_back({rgb[col].red >> 8, rgb[col].green >> 8, rgb[col].blue >> 8});
    }
    return row;
}

std::optional<Rgb> XSession::PixelAt(int x, int y) {
    const std::vector<Rgb> row = Row(x, y, 1);
    if (row.empty()) return std::nullopt;
    return row.front();
}

Point XSession::PointerPos() {
    auto reply = platform::Own(xcb_query_pointer_reply(
        connection_, xcb_query_pointer(connection_, screen_->root), nullptr));
    // This point lies off the root, so it cannot be mistaken for a real position.
    if (!reply) return {-1, -1};
    return {reply->root_x, reply->root_y};
}

// The detail 0 makes the motion absolute. Each PointerPos call also flushes the request, and the
// loop compares until the position matches exactly. The server keeps the pointer on the screen, so
// a target outside it uses up the five seconds and returns false.
bool XSession::MoveTo(Point to) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                        Coord(to.x), Coord(to.y), 0);
    // The server may hold fake input in its queue for a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        const Point at = PointerPos();
        if (at.x == to.x && at.y == to.y) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void XSession::FakeButton(std::uint8_t type, int button) {
    xcb_test_fake_input(connection_, type, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    Sync();
}

void XSession::Press(int button) {
    FakeButton(XCB_BUTTON_PRESS, button);
    pressed_.push_back(button);
}

void XSession::Release(int button) {
    FakeButton(XCB_BUTTON_RELEASE, button);
    // Drops every entry for this button, since one release lifts it however often Press was
    // called.
    std::erase(pressed_, button);
}

// Release erases the entry it is given, so the list shrinks each time and the loop ends. After
// presses of 1, 3 and 1, it releases 1, which leaves only 3, then releases 3.
void XSession::ReleaseAll() {
    while (!pressed_.empty()) Release(pressed_.back());
}

std::optional<CursorImage> XSession::Cursor() {
    if (!xfixes_) return std::nullopt;
    auto reply = platform::Own(xcb_xfixes_get_cursor_image_reply(
        connection_, xcb_xfixes_get_cursor_image(connection_), nullptr));
    if (!reply) return std::nullopt;
    CursorImage image{reply->width, reply->height, reply->xhot, reply->yhot, {}};
    const std::uint32_t* first = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    image.argb.assign(first, first + xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
    // CursorImage::At indexes by y * width + x with no check of its own, so an image whose pixel
    // count does not match its size is refused here.
    if (image.argb.size() != static_cast<std::size_t>(image.width * image.height))
        return std::nullopt;
    return image;
}

}  // namespace xtest
