/*
 * Reads single pixels from the program's own X windows, or from another program's window on top.
 * GetCursorPos comes first: it records the pointer's screen in pointerScreen_, and both readers
 * take the root, and with it the pixel format, from there. They hand candidate windows to
 * ReadWindow, whose empty result means that the point was not found on the window, while
 * kInvalidPixel means that the window was hit but gave no usable pixel.
 */
#include "own_window_screen.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

CursorPos OwnWindowScreen::GetCursorPos() {
    // Cleared first, so that without a connection no screen from an earlier call is left for the
    // readers.
    pointerScreen_.reset();
    if (!x_.Connected()) {
        // The same answer as for a failed query: a point that both readers reject, and buttons
        // counted as held.
        return {{-1, -1}, true};
    }
    const X11Connection::Pointer pointer = x_.TakePointer(x_.SendPointerQuery());
    pointerScreen_ = pointer.screen;
    return {pointer.at, pointer.buttonsHeld};
}

Sample OwnWindowScreen::ReadPixel(ScreenPoint at, ReadKind, bool) {
    // The upper bounds protect the 16-bit casts in ReadWindow, where 32768 would wrap to -32768.
    if (!x_.Connected() || !pointerScreen_ || at.x < 0 || at.y < 0 || at.x > kMaxXCoordinate ||
        at.y > kMaxXCoordinate) {
        return {};
    }
    const X11Connection::Root& root = x_.RootOf(*pointerScreen_);
    if (!root.format.Readable()) {
        return {};
    }
    // Our main windows, as Qt knows them; tool tips (the magnifier) and dialogs are not read.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window) {
            if (const auto colour =
                    ReadWindow(root, static_cast<xcb_window_t>(window->winId()), at)) {
                // The first window found to hold the point ends the search, even when its colour
                // is kInvalidPixel.
                return {*colour, std::nullopt};
            }
        }
    }
    return {};
}

std::optional<colour::ColorValue> OwnWindowScreen::ReadOtherWindowOnTop(ScreenPoint at) {
    if (!x_.Connected() || !pointerScreen_ || at.x < 0 || at.y < 0 || at.x > kMaxXCoordinate ||
        at.y > kMaxXCoordinate) {
        return std::nullopt;
    }
    const X11Connection::Root& root = x_.RootOf(*pointerScreen_);
    xcb_connection_t* connection = x_.Get();
    // Translating from the root to itself leaves the point unchanged; the call is made for the
    // reply's child, the root's child window that holds the point.
    const auto top = TakeReply(xcb_translate_coordinates_reply, connection,
                               xcb_translate_coordinates(connection, root.window, root.window,
                                                         static_cast<std::int16_t>(at.x),
                                                         static_cast<std::int16_t>(at.y)));
    if (!top || top->child == XCB_WINDOW_NONE || !root.format.Readable()) {
        return std::nullopt;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Any of Qt's top-level windows counts as ours here, tool tips and dialogs included,
        // unlike in ReadPixel.
        if (static_cast<xcb_window_t>(window->winId()) == top->child) {
            return std::nullopt;
        }
    }
    return ReadWindow(root, top->child, at);
}

std::optional<colour::ColorValue> OwnWindowScreen::ReadWindow(const X11Connection::Root& root,
                                                              xcb_window_t window, ScreenPoint at) {
    xcb_connection_t* connection = x_.Get();
    // Both questions go out before either answer is awaited: one round trip.
    const auto translate =
        xcb_translate_coordinates(connection, root.window, window, static_cast<std::int16_t>(at.x),
                                  static_cast<std::int16_t>(at.y));
    const auto geometry = xcb_get_geometry(connection, window);
    const auto inside = TakeReply(xcb_translate_coordinates_reply, connection, translate);
    const auto size = TakeReply(xcb_get_geometry_reply, connection, geometry);
    // dst_x and dst_y are relative to the window. For a window at (100, 50) of 200 x 100 pixels,
    // the point (150, 60) becomes (50, 10) and is inside; (300, 60) becomes (200, 10) and is not.
    if (!inside || !size || inside->dst_x < 0 || inside->dst_y < 0 ||
        inside->dst_x >= size->width || inside->dst_y >= size->height) {
        return std::nullopt;
    }
    const auto image = x_.GetImage(window, {inside->dst_x, inside->dst_y, 1, 1});
    const ImageLayout& layout = root.format.Layout();
    // Decoded as the root's format, which a window of another visual does not share.
    if (!image || image->visual != root.visual) {
        // Not nullopt, because the point is on this window and ReadPixel must not go on to
        // another.
        return kInvalidPixel;
    }
    // The row points into `image`, which lives until the decoding is done.
    const std::span<const std::uint8_t> row = ImageRows(*image, layout, 1, 1);
    return row.empty() ? kInvalidPixel : root.format.Decode(row, 0);
}

}  // namespace platform
