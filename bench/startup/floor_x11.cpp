// The floor for start-up: the least an X11 program does to show a painted window.
// It opens where the program's client area opens, with the same size, paints it
// one colour on each Expose and stays until it is killed (so its memory can be read).
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr char kName[] = "Startup floor (X11)";
constexpr std::uint32_t kColour = 0x3366CC;  // TrueColor, 8 bits a channel
constexpr int kLeft = 141, kTop = 113, kWidth = 197, kHeight = 194;
}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) return EXIT_FAILURE;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    // No background, as Qt does: nothing shows until the window paints itself.
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, kLeft, kTop, kWidth, kHeight,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(kName)), kName);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &kColour);
    xcb_map_window(c, window);
    xcb_flush(c);

    const xcb_rectangle_t all{0, 0, kWidth, kHeight};
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_EXPOSE) {
            xcb_poly_fill_rectangle(c, window, gc, 1, &all);
            xcb_flush(c);
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return EXIT_SUCCESS;
}
