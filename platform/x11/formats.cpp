/*
 * Finds out how each screen's root visual encodes its pixels, by sending the colour queries for
 * all screens first and collecting the answers afterwards. A FormatQuery picks the pixel values to
 * ask about when it is built: one per channel level for decomposed visuals, one per colormap entry
 * for the others. Its Take matches the replies to those values purely by position, so requests,
 * replies and colours must keep the same order throughout.
 */
#include "formats.h"

#include <algorithm>
#include <bit>
#include <span>

#include "reply.h"

namespace platform {

namespace {

// Well within the core protocol's request size: 4 bytes a pixel value.
constexpr std::size_t kColoursPerRequest = 16384;

// The root's depth selects the pixmap format, because depth and stored size can differ: pixels of
// depth 24 commonly take 32 bits each.
ImageLayout LayoutOf(const xcb_setup_t& setup, const xcb_screen_t& screen) {
    ImageLayout layout;
    layout.depth = screen.root_depth;
    // Stays 0 when no pixmap format has the root's depth.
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
        // The last request takes the remainder: 40000 pixel values go out as 16384, 16384 and
        // 7232.
        const std::size_t count = std::min(kColoursPerRequest, pixels.size() - first);
        requests.push_back(xcb_query_colors(connection, colormap, static_cast<std::uint32_t>(count),
                                            pixels.data() + first)
                               .sequence);
    }
    return requests;
}

// Joins the answers in request order, so that colour i belongs to pixel value i of the query. One
// failed request voids the whole result, since a gap would shift the colours after it.
std::vector<ServerColour> TakeColours(xcb_connection_t* connection,
                                      const std::vector<unsigned int>& requests) {
    std::vector<ServerColour> colours;
    bool failed = false;
    for (const unsigned int request : requests) {
        const auto reply = TakeReply(xcb_query_colors_reply, connection, {request});
        if (!reply) {
            failed = true;
            // The remaining requests are still taken, so that their replies do not stay queued in
            // xcb.
            continue;
        }
        const xcb_rgb_t* rgb = xcb_query_colors_colors(reply.get());
        for (int i = 0; i < xcb_query_colors_colors_length(reply.get()); ++i) {
            colours.push_back({rgb[i].red, rgb[i].green, rgb[i].blue});
        }
    }
    return failed ? std::vector<ServerColour>() : colours;
}

// One screen's question to the server, sent on construction and answered by Take.
class FormatQuery {
public:
    FormatQuery(xcb_connection_t* connection, const xcb_setup_t& setup, const xcb_screen_t& screen)
        : connection_(connection), layout_(LayoutOf(setup, screen)), visual_(RootVisual(screen)) {
        // Without a visual there is nothing to ask: requests_ stays empty and Take returns a
        // default format.
        if (visual_ == nullptr) {
            return;
        }
        // Relies on VisualClass using the X protocol's class numbers.
        class_ = static_cast<VisualClass>(visual_->_class);
        decomposed_ = class_ == VisualClass::TrueColor || class_ == VisualClass::DirectColor;
        std::vector<std::uint32_t> pixels;
        if (decomposed_) {
            pixels = PixelFormat::DecomposedQuery(visual_->red_mask, visual_->green_mask,
                                                  visual_->blue_mask);
        } else {
            // Here a pixel value is a colormap index: 256 entries ask for 0 to 255.
            pixels.resize(visual_->colormap_entries);
            for (std::uint32_t i = 0; i < pixels.size(); ++i) {
                pixels[i] = i;
            }
        }
        requests_ = RequestColours(connection, screen.default_colormap, pixels);
        // Lets Take notice when fewer colours come back than were asked for.
        expected_ = pixels.size();
    }

    // Waits for the replies. xcb hands out each reply once, so this is to be called once per
    // query.
    [[nodiscard]] PixelFormat Take() {
        if (visual_ == nullptr) {
            return {};
        }
        const std::vector<ServerColour> colours = TakeColours(connection_, requests_);
        // An incomplete list could not be matched to its pixel values, so it counts as no answer.
        if (colours.size() != expected_ || colours.empty()) {
            return {};
        }
        if (!decomposed_) {
            return PixelFormat::Indexed(layout_, class_, colours);
        }
        // A channel with n mask bits has 2^n levels, and the list holds reds, then greens, then
        // blues. Masks of 5, 6 and 5 bits give 32 + 64 + 32 = 128 colours: reds from 0, greens
        // from 32, blues from 96.
        const std::span<const ServerColour> all(colours);
        const std::size_t reds = std::size_t{1} << std::popcount(visual_->red_mask);
        const std::size_t greens = std::size_t{1} << std::popcount(visual_->green_mask);
        return PixelFormat::Decomposed(layout_, class_, visual_->red_mask, visual_->green_mask,
                                       visual_->blue_mask, all.first(reds),
                                       all.subspan(reds, greens), all.subspan(reds + greens));
    }

private:
    xcb_connection_t* connection_;
    ImageLayout layout_;
    // Points into the connection's setup data, so it is valid only while the connection is open.
    const xcb_visualtype_t* visual_ = nullptr;
    VisualClass class_ = VisualClass::TrueColor;
    bool decomposed_ = false;
    std::vector<unsigned int> requests_;
    std::size_t expected_ = 0;
};

}  // namespace

// The setup lists visuals under their depths, so each depth's visuals are searched until the ID
// matches. The result belongs to the setup data and must not be freed.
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

// A screen whose query failed still gets an entry, so the result can be indexed by screen number.
std::vector<PixelFormat> QueryFormats(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    std::vector<FormatQuery> queries;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0; xcb_screen_next(&screen)) {
        queries.emplace_back(connection, *setup, *screen.data);
    }
    std::vector<PixelFormat> formats;
    // Starts only once every query is sent; taking in the loop above would cost a round trip per
    // screen.
    for (FormatQuery& query : queries) {
        formats.push_back(query.Take());
    }
    return formats;
}

}  // namespace platform
