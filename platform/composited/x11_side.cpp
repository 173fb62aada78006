/*
 * Tells the composited screen whether a point is near enough to one of our main windows to ask X
 * about it, and which box around its hot spot the current cursor fills.
 */
#include "x11_side.h"

#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QWindow>

#include "platform/geometry.h"

namespace platform {

bool X11Side::MayBeOurs(ScreenPoint at) const {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Dialogs, tool windows and popups have other types, so they do not match.
        if (window->isVisible() && window->type() == Qt::Window && window->screen() != nullptr) {
            const ScreenRect r = ToPhysical(window->frameGeometry(), *window->screen());
            // A frame at x 100, 200 wide, becomes x 84, 232 wide.
            const ScreenRect near{r.x - kOwnWindowMargin, r.y - kOwnWindowMargin,
                                  r.width + 2 * kOwnWindowMargin, r.height + 2 * kOwnWindowMargin};
            if (near.Contains(at)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<ScreenRect> X11Side::CursorShape() const {
    if (!x_.Connected()) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x_.Get();
    const ReplyPtr<xcb_xfixes_get_cursor_image_reply_t> image(xcb_xfixes_get_cursor_image_reply(
        connection, xcb_xfixes_get_cursor_image(connection), nullptr));
    if (image == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
    // With fewer pixels than that, the loop below would read past the end.
    if (length < image->width * image->height) {
        return std::nullopt;
    }
    // The hot spot counts as the cursor's even where it is clear.
    ScreenRect shape{0, 0, 1, 1};
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if ((argb[y * image->width + x] >> 24) != 0) {
                // Image coordinates become offsets from the hot spot: with it at (4, 2), pixel (0,
                // 0) lands at (-4, -2). The result is one rectangle, so clear gaps inside it count
                // too.
                shape = shape.United({x - image->xhot, y - image->yhot, 1, 1});
            }
        }
    }
    return shape;
}

}  // namespace platform
