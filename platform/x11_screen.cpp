#include "x11_screen.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <bit>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

}  // namespace

X11Screen::X11Screen() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return;
    }
    connection_ = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    root_ = screen->root;
    rootRect_ = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    msbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;

    int bitsPerPixel = 0;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
         xcb_format_next(&format)) {
        if (format.data->depth == screen->root_depth) {
            bitsPerPixel = format.data->bits_per_pixel;
            scanlinePad_ = format.data->scanline_pad;
        }
    }
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem != 0;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen->root_visual) {
                supported_ = visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                             (bitsPerPixel == 24 || bitsPerPixel == 32);
                red_ = MaskOf(visual.data->red_mask);
                green_ = MaskOf(visual.data->green_mask);
                blue_ = MaskOf(visual.data->blue_mask);
            }
        }
    }
    bytesPerPixel_ = bitsPerPixel / 8;
}

X11Screen::ChannelMask X11Screen::MaskOf(std::uint32_t mask) {
    return {mask, std::countr_zero(mask), std::popcount(mask)};
}

int X11Screen::Channel(std::uint32_t pixel, const ChannelMask& channel) {
    if (channel.bits == 0) {
        return 0;
    }
    const std::uint32_t value = (pixel & channel.mask) >> channel.shift;
    const std::uint32_t maximum = (std::uint32_t{1} << channel.bits) - 1;
    // Scale to 0..255 so that a 5- or 6-bit channel still reaches full white.
    return static_cast<int>((value * 255 + maximum / 2) / maximum);
}

X11Screen::~X11Screen() { DropPixelAhead(); }

ScreenRect X11Screen::RectFor(ScreenPoint at) const {
    // A rectangle reaching past the root fails as a whole, so the area is cut
    // to the screen; a point off the screen is read alone and fails as before.
    if (areaWanted_ && rootRect_.Contains(at)) {
        return ReadableArea(at, rootRect_);
    }
    return {at.x, at.y, 1, 1};
}

X11Screen::Read X11Screen::RequestRead(ScreenPoint at) {
    const ScreenRect rect = RectFor(at);
    const unsigned int sequence =
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(rect.x),
                      static_cast<int16_t>(rect.y), static_cast<uint16_t>(rect.width),
                      static_cast<uint16_t>(rect.height), ~0u)
            .sequence;
    return {at, rect, sequence};
}

void X11Screen::DropPixelAhead() {
    if (pixelAhead_) {
        xcb_discard_reply(connection_, pixelAhead_->sequence);
        pixelAhead_.reset();
    }
}

ScreenPoint X11Screen::GetCursorPos() {
    if (connection_ == nullptr) {
        return {};
    }
    const xcb_query_pointer_cookie_t query = xcb_query_pointer(connection_, root_);
    DropPixelAhead();
    if (lastRead_) {
        pixelAhead_ = RequestRead(*lastRead_);
    }
    const ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_, query, nullptr));
    if (!reply) {
        return {};
    }
    return {reply->root_x, reply->root_y};
}

void X11Screen::MovePointerBy(int dx, int dy) {
    if (connection_ == nullptr) {
        return;
    }
    xcb_warp_pointer(connection_, XCB_NONE, XCB_NONE, 0, 0, 0, 0, static_cast<int16_t>(dx),
                     static_cast<int16_t>(dy));
    xcb_flush(connection_);
}

// The decoding of one pixel of the root's format into a colour.
colour::ColorValue X11Screen::DecodePixel(const std::uint8_t* bytes) const {
    std::uint32_t pixel = 0;
    for (int i = 0; i < bytesPerPixel_; ++i) {
        const int byte = msbFirst_ ? i : bytesPerPixel_ - 1 - i;
        pixel = (pixel << 8) | bytes[byte];
    }
    return colour::Compose(Channel(pixel, red_), Channel(pixel, green_), Channel(pixel, blue_));
}

void X11Screen::KeepArea(const Read& read, const std::uint8_t* data, int length) {
    area_ = PixelArea::Unread(read.at);
    const int stride =
        (read.rect.width * bytesPerPixel_ * 8 + scanlinePad_ - 1) / scanlinePad_ * scanlinePad_ / 8;
    if (length < stride * (read.rect.height - 1) + read.rect.width * bytesPerPixel_) {
        return;
    }
    for (int row = 0; row < read.rect.height; ++row) {
        for (int column = 0; column < read.rect.width; ++column) {
            area_.Set(read.rect.x + column - read.at.x, read.rect.y + row - read.at.y,
                      DecodePixel(data + row * stride + column * bytesPerPixel_));
        }
    }
}

colour::ColorValue X11Screen::GetPixel(ScreenPoint at) {
    if (!supported_ || at.x < 0 || at.y < 0 || at.x > 32767 || at.y > 32767) {
        area_ = PixelArea::Unread(at);
        return kInvalidPixel;
    }
    Read read;
    if (pixelAhead_ && pixelAhead_->at == at && pixelAhead_->rect == RectFor(at)) {
        read = *pixelAhead_;
        pixelAhead_.reset();
    } else {
        DropPixelAhead();
        read = RequestRead(at);
    }
    lastRead_ = at;
    xcb_generic_error_t* error = nullptr;
    const ReplyPtr<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(connection_, xcb_get_image_cookie_t{read.sequence}, &error));
    std::free(error);  // a point outside the root fails with BadMatch
    const int length = reply ? xcb_get_image_data_length(reply.get()) : 0;
    if (!reply || length < bytesPerPixel_) {
        area_ = PixelArea::Unread(at);
        return kInvalidPixel;
    }
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    if (read.rect == ScreenRect{at.x, at.y, 1, 1}) {
        const colour::ColorValue pixel = DecodePixel(data);
        if (areaWanted_) {
            area_ = PixelArea::Unread(at);
            area_.Set(0, 0, pixel);
        }
        return pixel;
    }
    KeepArea(read, data, length);
    return area_.At(0, 0);
}

}  // namespace platform
