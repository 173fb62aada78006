/*
 * Reads single pixels, and on request the area around them, from X root windows over the
 * connection in x_. A round begins with GetCursorPos, which records the pointer's screen and sends
 * a read of the last place right behind the pointer query. ReadPixel then takes that read if place
 * and rectangle still match, or discards it and asks afresh. A read sent ahead stays in ahead_
 * until it is taken or discarded. ReadPixel gives an empty Sample unless the last pointer query
 * found a screen.
 */
#include "screen.h"

#include <algorithm>

namespace platform {

X11Screen::X11Screen(X11Connection& x) : x_(x) {}

X11Screen::~X11Screen() { DropReadAhead(); }

bool X11Screen::RootReadable(X11Connection& x) {
    return x.Connected() && x.GetImage(x.RootOf(x.DefaultScreen()).window, {0, 0, 1, 1}) != nullptr;
}

ScreenRect X11Screen::RectFor(const Place& place) {
    const ScreenRect& root = x_.RootOf(place.screen).rect;
    if (place.area && root.Contains(place.at)) {
        return ReadableArea(place.at, root);
    }
    return {place.at.x, place.at.y, 1, 1};
}

bool X11Screen::CanReadArea() const {
    return std::any_of(x_.Roots().begin(), x_.Roots().end(),
                       [](const X11Connection::Root& root) { return root.format.Readable(); });
}

void X11Screen::MovePointerBy(int dx, int dy) {
    if (!x_.Connected()) {
        return;
    }
    // With no source or destination window named, the offsets count from the pointer's present
    // position.
    xcb_warp_pointer(x_.Get(), XCB_NONE, XCB_NONE, 0, 0, 0, 0, static_cast<std::int16_t>(dx),
                     static_cast<std::int16_t>(dy));
    // No reply is awaited, so without the flush the request could sit in the output buffer.
    xcb_flush(x_.Get());
}

PixelArea X11Screen::AreaOf(const X11Connection::Root& root, ScreenPoint at, const ScreenRect& rect,
                            std::span<const std::uint8_t> data, colour::ColorValue centre) {
    PixelArea area = PixelArea::Unread(at);
    const auto rowBytes = static_cast<std::size_t>(root.format.Layout().RowBytes(rect.width));
    for (int row = 0; row < rect.height; ++row) {
        const auto line = data.subspan(static_cast<std::size_t>(row) * rowBytes, rowBytes);
        for (int column = 0; column < rect.width; ++column) {
            // Set takes offsets from the centre: with at.x 100 and rect.x 95, column 0 lands at -5
            // and column 5 at 0.
            area.Set(rect.x + column - at.x, rect.y + row - at.y, root.format.Decode(line, column));
        }
    }
    area.Set(0, 0, centre);
    return area;
}

void X11Screen::SendReadAhead() {
    // Assigning over ahead_ would lose the sequence numbers of an unused read, so it is discarded
    // first.
    DropReadAhead();
    if (!lastRead_) {
        return;
    }
    X11Connection::Root& root = x_.RootOf(lastRead_->screen);
    const ScreenRect rect = RectFor(*lastRead_);
    ahead_ = ReadAhead{*lastRead_, rect, x_.SendGetImage(root.window, rect), std::nullopt,
                       lastPixelValue_};
    // Another client may have changed what that pixel value shows.
    if (root.format.Dynamic()) {
        ahead_->colours = x_.SendColourQuery(root, lastPixelValue_);
    }
}

void X11Screen::DropReadAhead() {
    if (ahead_) {
        x_.Discard(ahead_->image);
        if (ahead_->colours) {
            x_.Discard(*ahead_->colours);
        }
        ahead_.reset();
    }
}

CursorPos X11Screen::GetCursorPos() {
    // Cleared before anything can fail, so that ReadPixel does not read the screen of an older
    // query.
    pointerScreen_.reset();
    if (!x_.Connected()) {
        return {{-1, -1}, true};
    }
    const unsigned int query = x_.SendPointerQuery();
    SendReadAhead();
    const X11Connection::Pointer pointer = x_.TakePointer(query);
    pointerScreen_ = pointer.screen;
    return {pointer.at, pointer.buttonsHeld};
}

Sample X11Screen::ReadPixel(ScreenPoint at, ReadKind, bool wantArea) {
    if (!x_.Connected() || !pointerScreen_ || at.x < 0 || at.y < 0 || at.x > kMaxXCoordinate ||
        at.y > kMaxXCoordinate) {
        return {};
    }
    // The magnifier shows on Qt's own X screen only.
    const Place place{*pointerScreen_, at, wantArea && *pointerScreen_ == x_.DefaultScreen()};
    X11Connection::Root& root = x_.RootOf(place.screen);
    if (!root.format.Readable()) {
        return {};
    }
    const ScreenRect rect = RectFor(place);
    unsigned int image = 0;
    std::optional<unsigned int> colours;
    std::uint32_t coloursOf = 0;
    // The reply is cut into rows by this call's rect, so it must have been requested for the same
    // one.
    if (ahead_ && ahead_->place == place && ahead_->rect == rect) {
        image = ahead_->image;
        colours = ahead_->colours;
        coloursOf = ahead_->coloursOf;
        // A plain reset, not DropReadAhead: the sequence numbers now belong to this call, which
        // takes or discards them below.
        ahead_.reset();
    } else {
        DropReadAhead();
        image = x_.SendGetImage(root.window, rect);
    }
    const auto reply = x_.TakeImage(image);
    const ImageLayout& layout = root.format.Layout();
    const std::span<const std::uint8_t> data =
        reply ? ImageRows(*reply, layout, rect.width, rect.height)
              : std::span<const std::uint8_t>();
    if (data.empty()) {
        if (colours) {
            x_.Discard(*colours);
        }
        // After a failure nothing is sent ahead until a read succeeds again.
        lastRead_.reset();
        return {};
    }
    const auto rowBytes = static_cast<std::size_t>(layout.RowBytes(rect.width));
    // The centre's row is counted from the top of the rectangle: at.y 50 with rect.y 45 is row 5.
    const std::uint32_t pixel = layout.PixelValue(
        data.subspan(static_cast<std::size_t>(at.y - rect.y) * rowBytes, rowBytes), at.x - rect.x);
    lastRead_ = place;
    lastPixelValue_ = pixel;
    if (root.format.Dynamic()) {
        // The colour asked alongside is current if it was asked for this very value.
        if (colours && coloursOf == pixel) {
            x_.TakeColour(root, *colours, pixel);
        } else {
            if (colours) {
                x_.Discard(*colours);
            }
            x_.TakeColour(root, x_.SendColourQuery(root, pixel), pixel);
        }
    }
    Sample sample{root.format.ColourOfValue(pixel), std::nullopt};
    if (place.area) {
        sample.area = AreaOf(root, at, rect, data, sample.colour);
    }
    return sample;
}

}  // namespace platform
