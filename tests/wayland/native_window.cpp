// A native Wayland window filled with one colour, for picking tests: an xdg-shell
// toplevel with app_id "colour-window" over a shared-memory buffer. It hides the
// pointer over itself, so a screen capture shows only the window's colour.
//
//   native_window WIDTH HEIGHT RRGGBB
//
// It prints "ready" once the compositor has shown the first frame, then runs until
// stdin closes or it is killed.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

// Puts one xdg toplevel of fixed size on the screen and answers the compositor until it is told to
// end. A single Window on main's stack is the state all steps share: the listeners get its address
// as `data` and write to it, and they run only inside main's roundtrip and dispatch calls, so no
// locking is needed. Main moves in stages: the registry supplies the globals, the first configure
// permits a buffer, and a frame callback reports on the first commit that carries one. After that,
// one poll loop watches both the compositor and stdin.
struct Window {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    // 0xRRGGBB; main masks off the top byte.
    std::uint32_t colour = 0;
    // The three flags only ever go from false to true: callbacks set them and main's loops test
    // them.
    bool configured = false;
    bool shown = false;
    bool closed = false;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* w = static_cast<Window*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        w->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && w->seat == nullptr) {
        // The first seat wins. Version 1 matters: it never sends the seat's name event or the
        // later pointer events, whose listener slots are null, and libwayland aborts when an event
        // meets a null slot. Raising the version means filling those slots.
        w->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// A client that leaves pings unanswered may be treated as hung, so main has to keep dispatching
// for as long as the window is up.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {OnPing};

// xdg-shell wants the configure acknowledged before the first buffer is committed, so the ack goes
// out here, before main sees the flag and goes on to attach one.
void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* w = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    w->configured = true;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

// The window keeps its own size whatever the compositor suggests.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Window*>(data)->closed = true; }
// Bound at version 1, so the later events never come.
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr,
                                                 nullptr};

// A frame callback fires once, so its proxy is destroyed here and none is requested again.
void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
    static_cast<Window*>(data)->shown = true;
    wl_callback_destroy(callback);
}
const wl_callback_listener kFrameListener = {OnFrameDone};

// The compositor forgets the cursor choice when the pointer leaves, and set_cursor needs the
// serial of the latest enter, so this is repeated on every entry.
void OnPointerEnter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t,
                    wl_fixed_t) {
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // no cursor over this window
}
void OnPointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void OnPointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void OnPointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t) {}
void OnPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
const wl_pointer_listener kPointerListener = {
    OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton, OnPointerAxis,
    nullptr,        nullptr,        nullptr,         nullptr,         nullptr};

// A headless seat gains its pointer only when a virtual pointer appears.
void OnSeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* w = static_cast<Window*>(data);
    // Capabilities are announced again whenever they change; the null check keeps a second
    // announcement from creating a second pointer.
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && w->pointer == nullptr) {
        w->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w->pointer, &kPointerListener, w);
    }
}
const wl_seat_listener kSeatListener = {OnSeatCapabilities, nullptr};

// Makes the one buffer the window ever shows, or returns null if its memory cannot be had. For 100
// x 80 the stride is 400 bytes and the size 32000.
wl_buffer* FilledBuffer(Window& w) {
    const int stride = w.width * 4;
    const int size = stride * w.height;
    const int fd = memfd_create("colour-window", MFD_CLOEXEC);
    // A new memfd is empty: it must be given its length before the mapping is written to, or the
    // first store would raise SIGBUS.
    if (fd < 0 || ftruncate(fd, size) != 0) {
        return nullptr;
    }
    void* data =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* pixels = static_cast<std::uint32_t*>(data);
    for (int i = 0; i < w.width * w.height; ++i) {
        // XRGB8888 ignores the top byte; colour C83214 is stored as 0xFFC83214.
        pixels[i] = 0xFF000000u | w.colour;
    }
    munmap(data, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, w.width, w.height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive in the compositor, and libwayland duplicated the
    // descriptor when the pool was requested, so both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: native_window WIDTH HEIGHT RRGGBB\n");
        return 2;
    }
    Window w;
    w.width = std::atoi(argv[1]);
    w.height = std::atoi(argv[2]);
    w.colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16)) & 0xFFFFFFu;
    // atoi gives 0 for text that is no number, so that ends here too.
    if (w.width <= 0 || w.height <= 0) {
        std::fprintf(stderr, "native_window: bad size\n");
        return 2;
    }

    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "native_window: cannot connect to the Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &w);
    // Returns after the compositor has announced its globals, so a pointer still null below means
    // that global is not offered.
    wl_display_roundtrip(display);
    if (w.compositor == nullptr || w.shm == nullptr || w.wmBase == nullptr) {
        std::fprintf(stderr, "native_window: the compositor lacks wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(w.wmBase, &kWmBaseListener, &w);
    // A seat is optional: without one the window still shows, with no pointer to hide.
    if (w.seat != nullptr) {
        wl_seat_add_listener(w.seat, &kSeatListener, &w);
    }

    w.surface = wl_compositor_create_surface(w.compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(w.wmBase, w.surface);
    xdg_surface_add_listener(surface, &kSurfaceListener, &w);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &w);
    xdg_toplevel_set_app_id(toplevel, "colour-window");
    xdg_toplevel_set_title(toplevel, argv[3]);
    xdg_toplevel_set_min_size(toplevel, w.width, w.height);
    xdg_toplevel_set_max_size(toplevel, w.width, w.height);
    // This commit carries no buffer on purpose: it asks for the first configure, and attaching a
    // buffer before that is a protocol error.
    wl_surface_commit(w.surface);
    while (!w.configured && wl_display_dispatch(display) >= 0) {
    }

    w.buffer = FilledBuffer(w);
    if (w.buffer == nullptr) {
        std::fprintf(stderr, "native_window: no shared-memory buffer\n");
        return 1;
    }
    wl_surface_attach(w.surface, w.buffer, 0, 0);
    wl_surface_damage(w.surface, 0, 0, w.width, w.height);
    // The frame request belongs to the next commit, so it has to come before it, as do the attach
    // and the damage.
    wl_callback_add_listener(wl_surface_frame(w.surface), &kFrameListener, &w);
    wl_surface_commit(w.surface);
    while (!w.shown && wl_display_dispatch(display) >= 0) {
    }
    std::puts("ready");
    // Stdout into a pipe is fully buffered, so without the flush a waiting parent would not see
    // the line.
    std::fflush(stdout);

    // Serve the compositor (pings, pointer entries) until stdin closes.
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (!w.closed) {
        // Pongs and cursor requests made by callbacks only sit in libwayland's buffer; unsent,
        // they would wait there while poll blocks without a timeout.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0 && wl_display_dispatch(display) < 0) {
            break;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            break;
        }
        // A closed pipe may report POLLHUP without POLLIN; read then returns 0 and ends the loop.
        // Bytes that do arrive are discarded.
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                break;
            }
        }
    }
    // Closing the connection makes the compositor drop the window and everything else this client
    // created, so nothing is destroyed one by one.
    wl_display_disconnect(display);
    return 0;
}
