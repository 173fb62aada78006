/*
 * Reads the pixel under the pointer from X root windows on Qt's xcb connection, or from a single
 * window when ownWindow_ is set. The constructor lists the roots and learns what their pixel
 * values show. In each round GetCursorPos goes first: it sets the screen that GetPixel reads and
 * the button state that ButtonsHeld reports, and sends a read of the last place ahead. GetPixel
 * takes or discards that read, decodes the pixel and leaves the neighbours in area_. Pending
 * requests are kept as bare sequence numbers, so each must be either taken or discarded.
 */
#include "x11_screen.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// xcb allocates its replies with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

// Stands for an unknown pointer position; GetPixel turns it away because its coordinates are
// negative.
constexpr ScreenPoint kNowhere{-1, -1};

// Well within the core protocol's request size: 4 bytes a pixel value.
constexpr std::size_t kColoursPerRequest = 16384;

// Walks the visuals of each depth the screen allows until one has the root's id. The result points
// into the connection's setup data, so the caller must not free it; null when no visual matches.
const xcb_visualtype_t* RootVisual(const xcb_screen_t& screen) {
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem != 0;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen.root_visual) {
                return visual.data;
            }
        }
    }
    return nullptr;
}

// Depth and bits per pixel differ: a screen of depth 24 commonly stores 32 bits a pixel, so the
// size is looked up in the server's pixmap formats. It stays 0 when no format has the root's
// depth.
ImageLayout LayoutOf(const xcb_setup_t& setup, const xcb_screen_t& screen) {
    ImageLayout layout;
    layout.depth = screen.root_depth;
    layout.bitsPerPixel = 0;
    layout.msbFirst = setup.image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto format = xcb_setup_pixmap_formats_iterator(&setup); format.rem != 0;
         xcb_format_next(&format)) {
        if (format.data->depth == screen.root_depth) {
            layout.bitsPerPixel = format.data->bits_per_pixel;
            layout.scanlinePad = format.data->scanline_pad;
        }
    }
    return layout;
}

// Asks the server what each pixel value of `pixels` shows, in as few requests
// as fit; the answers come back in the same order.
std::vector<unsigned int> RequestColours(xcb_connection_t* connection, xcb_colormap_t colormap,
                                         const std::vector<std::uint32_t>& pixels) {
    std::vector<unsigned int> requests;
    for (std::size_t first = 0; first < pixels.size(); first += kColoursPerRequest) {
        // The last request takes the remainder: 40000 values go as 16384, 16384 and 7232.
        const std::size_t count = std::min(kColoursPerRequest, pixels.size() - first);
        requests.push_back(xcb_query_colors(connection, colormap, static_cast<std::uint32_t>(count),
                                            pixels.data() + first)
                               .sequence);
    }
    return requests;
}

// Goes on through the remaining replies after one fails, so that none is left unclaimed. One
// failure empties the whole result, since a gap would shift the later colours onto the wrong pixel
// values.
std::vector<ServerColour> TakeColours(xcb_connection_t* connection,
                                      const std::vector<unsigned int>& requests) {
    std::vector<ServerColour> colours;
    bool failed = false;
    for (const unsigned int request : requests) {
        xcb_generic_error_t* error = nullptr;
        const ReplyPtr<xcb_query_colors_reply_t> reply(
            xcb_query_colors_reply(connection, {request}, &error));
        std::free(error);
        if (!reply) {
            failed = true;
            continue;
        }
        const xcb_rgb_t* rgb = xcb_query_colors_colors(reply.get());
        for (int i = 0; i < xcb_query_colors_colors_length(reply.get()); ++i) {
            colours.push_back({rgb[i].red, rgb[i].green, rgb[i].blue});
        }
    }
    return failed ? std::vector<ServerColour>() : colours;
}

// What one screen's pixels mean, asked of the server once. TrueColor and
// StaticColor never change; for the other classes this is a first snapshot.
class FormatQuery {
public:
    // Only sends the colour requests; Take waits for the answers. The split lets the caller
    // construct the queries of several screens before it waits for the first.
    FormatQuery(xcb_connection_t* connection, const xcb_setup_t& setup, const xcb_screen_t& screen)
        : connection_(connection), layout_(LayoutOf(setup, screen)) {
        visual_ = RootVisual(screen);
        // Nothing has been requested at this point, and Take gives a default format without
        // waiting.
        if (visual_ == nullptr) {
            return;
        }
        class_ = static_cast<VisualClass>(visual_->_class);
        decomposed_ = class_ == VisualClass::TrueColor || class_ == VisualClass::DirectColor;
        std::vector<std::uint32_t> pixels;
        if (decomposed_) {
            pixels = PixelFormat::DecomposedQuery(visual_->red_mask, visual_->green_mask,
                                                  visual_->blue_mask);
        } else {
            pixels.resize(visual_->colormap_entries);
            // An indexed visual's pixel values are the colormap's indices, so each entry is asked
            // for once, in order.
            for (std::uint32_t i = 0; i < pixels.size(); ++i) {
                pixels[i] = i;
            }
        }
        requests_ = RequestColours(connection, screen.default_colormap, pixels);
        expected_ = pixels.size();
    }

    // To be called once, as the replies to requests_ can be fetched only once.
    [[nodiscard]] PixelFormat Take() {
        if (visual_ == nullptr) {
            return {};
        }
        const std::vector<ServerColour> colours = TakeColours(connection_, requests_);
        // The spans below are cut at offsets computed from the masks, so a short list must not
        // reach them.
        if (colours.size() != expected_ || colours.empty()) {
            return {};
        }
        if (!decomposed_) {
            return PixelFormat::Indexed(layout_, class_, colours);
        }
        const std::span<const ServerColour> all(colours);
        // A mask of n bits has 2^n levels. With masks 0xF800, 0x07E0 and 0x001F that makes 32
        // reds, 64 greens and 32 blues, so the greens start at 32 and the blues at 96.
        const std::size_t reds = std::size_t{1} << std::popcount(visual_->red_mask);
        const std::size_t greens = std::size_t{1} << std::popcount(visual_->green_mask);
        return PixelFormat::Decomposed(layout_, class_, visual_->red_mask, visual_->green_mask,
                                       visual_->blue_mask, all.first(reds),
                                       all.subspan(reds, greens), all.subspan(reds + greens));
    }

private:
    xcb_connection_t* connection_;
    ImageLayout layout_;
    // Points into the connection's setup data and is not owned.
    const xcb_visualtype_t* visual_ = nullptr;
    VisualClass class_ = VisualClass::TrueColor;
    bool decomposed_ = false;
    std::vector<unsigned int> requests_;
    std::size_t expected_ = 0;
};

}  // namespace

X11Screen::X11Screen() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt's offscreen backend answers with a null connection.
    if (x11 == nullptr || x11->connection() == nullptr) {
        // roots_ stays empty here, so methods that index it must test connection_ first.
        return;
    }
    connection_ = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // Qt opens the screen that DISPLAY names.
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY, and a result of 0 means failure. ":0.1" gives display 0
    // and screen 1; only the screen is used afterwards.
    if (xcb_parse_display(nullptr, &host, &display, &defaultScreen_) == 0) {
        defaultScreen_ = 0;
    }
    // The host string is allocated for the caller, though nothing here needs it.
    std::free(host);
    // Every screen's colours asked at once: one round trip for them all.
    std::vector<FormatQuery> queries;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0; xcb_screen_next(&screen)) {
        roots_.push_back({screen.data->root,
                          screen.data->default_colormap,
                          screen.data->root_visual,
                          {0, 0, screen.data->width_in_pixels, screen.data->height_in_pixels},
                          {}});
        // Added in step with roots_, so that index i names the same screen in both lists below.
        queries.emplace_back(connection_, *setup, *screen.data);
    }
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        roots_[i].format = queries[i].Take();
    }
    // DISPLAY may name a screen that the server lacks: ":0.5" on a server with one screen falls
    // back to 0, which keeps the later indexing in range.
    if (defaultScreen_ < 0 || defaultScreen_ >= static_cast<int>(roots_.size())) {
        defaultScreen_ = 0;
    }
    // Until the first GetCursorPos, GetPixel reads the default screen.
    pointerScreen_ = defaultScreen_;
}

// The connection is Qt's and is not closed here, so replies still due are discarded rather than
// left in its queue.
X11Screen::~X11Screen() { DropAhead(); }

// The result depends on areaWanted_ as well as on the place. If that flag changes between
// GetCursorPos and GetPixel, the rectangles differ and the read sent ahead is rejected.
ScreenRect X11Screen::RectFor(const Place& place) const {
    const Root& root = roots_[static_cast<std::size_t>(place.screen)];
    // The magnifier shows on Qt's own X screen only.
    if (areaWanted_ && place.screen == defaultScreen_ && root.rect.Contains(place.at)) {
        return ReadableArea(place.at, root.rect);
    }
    return {place.at.x, place.at.y, 1, 1};
}

// Sends the request without waiting and returns its sequence number. The protocol carries 16-bit
// coordinates; GetPixel refuses points beyond that range before they can come here or become
// lastRead_. The mask of all ones asks for every plane.
unsigned int X11Screen::RequestImage(const Place& place, const ScreenRect& rect) {
    return xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                         roots_[static_cast<std::size_t>(place.screen)].window,
                         static_cast<int16_t>(rect.x), static_cast<int16_t>(rect.y),
                         static_cast<uint16_t>(rect.width), static_cast<uint16_t>(rect.height), ~0u)
        .sequence;
}

// With ownWindow_ set, GetPixel returns before it reaches KeepArea, so there is no area to offer.
bool X11Screen::CanReadArea() const {
    return ownWindow_ == 0 && std::any_of(roots_.begin(), roots_.end(),
                                          [](const Root& root) { return root.format.Readable(); });
}

void X11Screen::MovePointerBy(int dx, int dy) {
    if (connection_ == nullptr) {
        return;
    }
    xcb_warp_pointer(connection_, XCB_NONE, XCB_NONE, 0, 0, 0, 0, static_cast<int16_t>(dx),
                     static_cast<int16_t>(dy));
    // A warp has no reply to wait for, so it is pushed out at once instead of with the next query.
    xcb_flush(connection_);
}

// The neighbours decode through the screen's format like the centre; on a
// writable colormap they show what it held at the last refresh, the centre
// what the server reports now.
void X11Screen::KeepArea(const Root& root, ScreenPoint at, const ScreenRect& rect,
                         std::span<const std::uint8_t> data, colour::ColorValue centre) {
    // Positions that the rectangle does not cover stay unread. With the centre at x 2 and rect.x
    // 0, column 0 is set at offset -2 and nothing further left is touched.
    area_ = PixelArea::Unread(at);
    const ImageLayout& layout = root.format.Layout();
    const auto rowBytes = static_cast<std::size_t>(layout.RowBytes(rect.width));
    for (int row = 0; row < rect.height; ++row) {
        const auto line = data.subspan(static_cast<std::size_t>(row) * rowBytes, rowBytes);
        for (int column = 0; column < rect.width; ++column) {
            area_.Set(rect.x + column - at.x, rect.y + row - at.y,
                      root.format.Decode(line, column));
        }
    }
    // Comes after the loop, which has already stored its own decoding of the centre.
    area_.Set(0, 0, centre);
}

// xcb copies or writes out the value before the call returns, so the address of the parameter is
// enough.
unsigned int X11Screen::RequestColour(const Root& root, std::uint32_t pixel) {
    return xcb_query_colors(connection_, root.colormap, 1, &pixel).sequence;
}

// Waits for the answer and stores it in the screen's format, where ColourOf finds it. When the
// request fails, the format keeps the colour it already held for that value.
void X11Screen::TakeColour(Root& root, unsigned int request, std::uint32_t pixel) {
    xcb_generic_error_t* error = nullptr;
    const ReplyPtr<xcb_query_colors_reply_t> reply(
        xcb_query_colors_reply(connection_, {request}, &error));
    std::free(error);
    if (reply && xcb_query_colors_colors_length(reply.get()) == 1) {
        const xcb_rgb_t rgb = *xcb_query_colors_colors(reply.get());
        root.format.Store(pixel, {rgb.red, rgb.green, rgb.blue});
    }
}

// Discarding does not wait: xcb drops the replies now or when they arrive. Without a read ahead
// this does nothing, so it may be called at any time.
void X11Screen::DropAhead() {
    if (ahead_) {
        xcb_discard_reply(connection_, ahead_->image);
        if (ahead_->colours) {
            xcb_discard_reply(connection_, *ahead_->colours);
        }
        ahead_.reset();
    }
}

ScreenPoint X11Screen::GetCursorPos() {
    // Both fields are cleared before the first return, so after any failure GetPixel refuses to
    // read and ButtonsHeld answers true.
    buttonsKnown_ = false;
    pointerScreen_ = -1;
    if (connection_ == nullptr) {
        return kNowhere;
    }
    const auto defaultRoot = static_cast<std::size_t>(defaultScreen_);
    // Sent ahead of the image request because the server handles requests in order: the early read
    // is then taken after the pointer's position. Which root is asked hardly matters, as the reply
    // names the one the pointer is on.
    const xcb_query_pointer_cookie_t query =
        xcb_query_pointer(connection_, roots_[defaultRoot].window);
    DropAhead();
    if (lastRead_) {
        Root& root = roots_[static_cast<std::size_t>(lastRead_->screen)];
        const ScreenRect rect = RectFor(*lastRead_);
        ahead_ =
            Ahead{*lastRead_, rect, RequestImage(*lastRead_, rect), std::nullopt, lastPixelValue_};
        // Another client may have changed what that pixel value shows.
        if (root.format.Dynamic()) {
            ahead_->colours = RequestColour(root, lastPixelValue_);
        }
    }
    // Waiting also flushes the output buffer, so the read sent ahead travels with this query. A
    // pointer at rest then costs one round trip, not two.
    const ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_, query, nullptr));
    if (!reply) {
        return kNowhere;
    }
    // On another X screen than the queried window's, root_x and root_y are on
    // the root that the reply names.
    const auto on = std::find_if(roots_.begin(), roots_.end(),
                                 [&](const Root& root) { return root.window == reply->root; });
    if (on == roots_.end()) {
        return kNowhere;
    }
    pointerScreen_ = static_cast<int>(on - roots_.begin());
    buttons_ = reply->mask;
    buttonsKnown_ = true;
    return {reply->root_x, reply->root_y};
}

// Judges the core buttons by the mask that the last GetCursorPos saved, without asking the server
// again. An unknown state counts as held.
bool X11Screen::ButtonsHeld() const {
    if (!buttonsKnown_) {
        return true;
    }
    // The mask carries modifier keys too. Shift with button 1 gives 0x0101, of which 0x0100
    // remains here; Shift alone gives 0x0001, of which nothing remains.
    constexpr std::uint16_t kCoreButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 |
                                           XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 |
                                           XCB_BUTTON_MASK_5;
    // The mask knows buttons 1 to 5 only; a drag held by a side button counts as held.
    constexpr Qt::MouseButtons kMaskedButtons = Qt::LeftButton | Qt::MiddleButton | Qt::RightButton;
    return (buttons_ & kCoreButtons) != 0 ||
           (QGuiApplication::mouseButtons() & ~kMaskedButtons) != Qt::NoButton;
}

colour::ColorValue X11Screen::GetPixel(ScreenPoint at) {
    // Reset before any check, so that a failed read does not leave the neighbours of an earlier
    // point.
    area_ = PixelArea::Unread(at);
    if (connection_ == nullptr || pointerScreen_ < 0 || at.x < 0 || at.y < 0 || at.x > 32767 ||
        at.y > 32767) {
        return kInvalidPixel;
    }
    const Place place{pointerScreen_, at};
    Root& root = roots_[static_cast<std::size_t>(place.screen)];
    if (!root.format.Readable()) {
        return kInvalidPixel;
    }
    if (ownWindow_ != 0) {
        // This path leaves ahead_ and lastRead_ as they are and fills no area.
        return ReadOwnWindow(root, at);
    }
    const ScreenRect rect = RectFor(place);
    xcb_get_image_cookie_t read{};
    std::optional<unsigned int> colours;
    std::uint32_t coloursOf = 0;
    // The place alone is not enough: the reply is decoded by this call's rect, which must be the
    // one it was requested for.
    if (ahead_ && ahead_->place == place && ahead_->rect == rect) {
        read.sequence = ahead_->image;
        colours = ahead_->colours;
        coloursOf = ahead_->coloursOf;
        // The sequence numbers have moved into this call, so they must not be discarded as
        // DropAhead would do.
        ahead_.reset();
    } else {
        DropAhead();
        read.sequence = RequestImage(place, rect);
    }
    xcb_generic_error_t* error = nullptr;
    const ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection_, read, &error));
    std::free(error);  // a point outside the root fails with BadMatch
    const ImageLayout& layout = root.format.Layout();
    const int rowBytes = layout.RowBytes(rect.width);
    // A reply shorter than the rectangle counts as failed, since the spans below would run past
    // its data.
    if (!reply || xcb_get_image_data_length(reply.get()) < rowBytes * rect.height) {
        if (colours) {
            xcb_discard_reply(connection_, *colours);
        }
        // Forgetting the place stops GetCursorPos from repeating a read that has just failed.
        lastRead_.reset();
        return kInvalidPixel;
    }
    const std::span<const std::uint8_t> data(xcb_get_image_data(reply.get()),
                                             static_cast<std::size_t>(rowBytes * rect.height));
    // Finds the centre inside the rectangle: at {100, 50} with rect starting at {95, 45}, it is
    // row 5, column 5.
    const std::uint32_t pixel =
        layout.PixelValue(data.subspan(static_cast<std::size_t>((at.y - rect.y) * rowBytes),
                                       static_cast<std::size_t>(rowBytes)),
                          at.x - rect.x);
    lastRead_ = place;
    lastPixelValue_ = pixel;
    if (root.format.Dynamic()) {
        // The colour asked alongside is current if it was asked for this very value.
        if (colours && coloursOf == pixel) {
            TakeColour(root, *colours, pixel);
        } else {
            if (colours) {
                xcb_discard_reply(connection_, *colours);
            }
            // This costs a further round trip, paid on a dynamic format when the pixel value is
            // not the one asked about ahead.
            TakeColour(root, RequestColour(root, pixel), pixel);
        }
    }
    // Looked up only after the refresh above, so that a dynamic format gives the colour just
    // stored.
    const colour::ColorValue colour = root.format.ColourOf(pixel);
    if (areaWanted_ && place.screen == defaultScreen_) {
        KeepArea(root, at, rect, data, colour);
    }
    return colour;
}

// Tries one pixel in the corner of the default screen's root and judges only by whether a reply
// comes; its content is not looked at.
bool X11Screen::RootReadable() {
    if (connection_ == nullptr) {
        return false;
    }
    const Root& root = roots_[static_cast<std::size_t>(defaultScreen_)];
    xcb_generic_error_t* error = nullptr;
    const ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root.window, 0, 0, 1, 1, ~0u),
        &error));
    std::free(error);
    return reply != nullptr;
}

// Translates the root point into the window's coordinates, checks that it lies inside, then reads
// that one pixel from the window itself.
colour::ColorValue X11Screen::ReadOwnWindow(const Root& root, ScreenPoint at) {
    // Both questions go out before either answer is awaited: one round trip.
    const auto translate =
        xcb_translate_coordinates(connection_, root.window, ownWindow_,
                                  static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y));
    const auto geometry = xcb_get_geometry(connection_, ownWindow_);
    const ReplyPtr<xcb_translate_coordinates_reply_t> inside(
        xcb_translate_coordinates_reply(connection_, translate, nullptr));
    const ReplyPtr<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection_, geometry, nullptr));
    // The far edges are exclusive: in a window 200 wide, dst_x 199 is the last column and 200 is
    // outside.
    if (!inside || !size || inside->dst_x < 0 || inside->dst_y < 0 ||
        inside->dst_x >= size->width || inside->dst_y >= size->height) {
        return kInvalidPixel;
    }
    xcb_generic_error_t* error = nullptr;
    const ReplyPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, ownWindow_,
                                          inside->dst_x, inside->dst_y, 1, 1, ~0u),
                            &error));
    std::free(error);
    const ImageLayout& layout = root.format.Layout();
    // Decoded as the root's format, which a window of another visual does not share.
    if (!image || image->visual != root.visual ||
        xcb_get_image_data_length(image.get()) < layout.RowBytes(1)) {
        return kInvalidPixel;
    }
    const std::span<const std::uint8_t> row(xcb_get_image_data(image.get()),
                                            static_cast<std::size_t>(layout.RowBytes(1)));
    // Unlike GetPixel, this sends no colour query, so on a dynamic format it shows what the format
    // last stored.
    return root.format.Decode(row, 0);
}

}  // namespace platform
