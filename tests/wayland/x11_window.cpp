// An X11 window filled with one colour, for picking tests under XWayland: an
// override-redirect window, so it sits exactly where it is put, with an empty
// cursor, so a screen capture shows only the window's colour.
//
//   x11_window X Y WIDTH HEIGHT RRGGBB
//
// It prints "ready" once the window is mapped, then runs until stdin closes.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: x11_window X Y WIDTH HEIGHT RRGGBB\n");
        return 2;
    }
    const auto x = static_cast<std::int16_t>(std::atoi(argv[1]));
    const auto y = static_cast<std::int16_t>(std::atoi(argv[2]));
    const auto width = static_cast<std::uint16_t>(std::atoi(argv[3]));
    const auto height = static_cast<std::uint16_t>(std::atoi(argv[4]));
    const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "x11_window: cannot open the X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen->root_depth != 24) {
        std::fprintf(stderr, "x11_window: needs a 24-bit root (XWayland's own)\n");
        return 1;
    }

    // A cursor made of a 1 x 1 pixmap with an empty mask shows nothing.
    const xcb_pixmap_t empty = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 1, empty, screen->root, 1, 1);
    const xcb_cursor_t cursor = xcb_generate_id(connection);
    xcb_create_cursor(connection, cursor, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);

    const xcb_window_t window = xcb_generate_id(connection);
    // XCB_CW_BACK_PIXEL, XCB_CW_OVERRIDE_REDIRECT, XCB_CW_CURSOR, in that order.
    const std::uint32_t values[] = {colour & 0xFFFFFFu, 1, cursor};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR, values);
    xcb_map_window(connection, window);
    xcb_clear_area(connection, 0, window, 0, 0, width, height);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::puts("ready");
    std::fflush(stdout);

    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(connection);
    return 0;
}
