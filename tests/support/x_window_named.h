#pragma once

// Finding a window by its title on a bare xcb connection, for the tests and the
// benchmarks that drive the real program: top-level, or inside a window
// manager's frame.

#include <xcb/xcb.h>

#include <optional>
#include <string_view>

#include "platform/x11/reply.h"

namespace xtest {

// A viewable window and its place on the root.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    xcb_window_t window = XCB_NONE;
};

// The first viewable window titled `name` below `parent`, searching `depth`
// levels of frames further down.
[[nodiscard]] inline std::optional<WindowPlace> ViewableWindowNamed(xcb_connection_t* c,
                                                                    xcb_window_t root,
                                                                    std::string_view name,
                                                                    xcb_window_t parent,
                                                                    int depth = 2) {
    auto tree = platform::Own(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = platform::Own(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto title = platform::Own(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr));
        if (title && title->format == 8 &&
            std::string_view(
                static_cast<const char*>(xcb_get_property_value(title.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(title.get()))) == name) {
            auto geometry =
                platform::Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
            auto onRoot = platform::Own(xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, children[i], root, 0, 0), nullptr));
            if (!geometry || !onRoot) continue;
            return WindowPlace{onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height,
                               children[i]};
        }
        if (depth > 0) {
            if (auto found = ViewableWindowNamed(c, root, name, children[i], depth - 1)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace xtest
