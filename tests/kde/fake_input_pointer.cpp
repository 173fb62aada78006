// A pointer for a headless KWin, which has no input devices of its own: it reads commands
// from stdin and sends them through KWin's fake-input protocol (org_kde_kwin_fake_input),
// answering "ok" on stdout once KWin has handled each one. KWin moves its own pointer, the
// one it draws and that XWayland follows, as for a real mouse. KWin grants the protocol to
// programs whose desktop entry lists it in X-KDE-Wayland-Interfaces, or to any with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in KWin's environment.
//
//   fake_input_pointer
//
//   move X Y       absolute motion to (X, Y), logical pixels (fractions too)
//   press [B]      button B down (a Linux input code; 272, the left button, by default)
//   release [B]    button B up
//
// The protocol's interface is written out here rather than generated, as only the requests
// below are used; their order (opcodes) is the protocol's.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// org_kde_kwin_fake_input requests, in protocol order.
constexpr std::uint32_t kAuthenticate = 0;
constexpr std::uint32_t kButton = 2;
constexpr std::uint32_t kMotionAbsolute = 9;

constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT

const wl_message kRequests[] = {
    {"authenticate", "ss", nullptr},  {"pointer_motion", "ff", nullptr},
    {"button", "uu", nullptr},        {"axis", "uf", nullptr},
    {"touch_down", "2uff", nullptr},  {"touch_motion", "2uff", nullptr},
    {"touch_up", "2u", nullptr},      {"touch_cancel", "2", nullptr},
    {"touch_frame", "2", nullptr},    {"pointer_motion_absolute", "3ff", nullptr},
    {"keyboard_key", "4uu", nullptr},
};
const wl_interface kFakeInput = {"org_kde_kwin_fake_input", 4, 11, kRequests, 0, nullptr};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    if (std::strcmp(interface, kFakeInput.name) == 0 && version >= 3) {
        *static_cast<wl_proxy**>(data) =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInput, 3));
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "fake_input_pointer: cannot connect to the Wayland display\n");
        return 1;
    }
    wl_proxy* input = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &input);
    wl_display_roundtrip(display);
    if (input == nullptr) {
        std::fprintf(stderr, "fake_input_pointer: KWin offers no org_kde_kwin_fake_input\n");
        return 1;
    }
    wl_proxy_marshal(input, kAuthenticate, "tests", "to drive the pointer in tests");

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            double x = 0;
            double y = 0;
            if (!(words >> x >> y)) {
                std::cout << "error: move X Y" << std::endl;
                continue;
            }
            wl_proxy_marshal(input, kMotionAbsolute, wl_fixed_from_double(x),
                             wl_fixed_from_double(y));
        } else if (command == "press" || command == "release") {
            std::uint32_t button = kLeftButton;
            words >> button;
            const std::uint32_t state = command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                           : WL_POINTER_BUTTON_STATE_RELEASED;
            wl_proxy_marshal(input, kButton, button, state);
        } else {
            std::cout << "error: unknown command " << command << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "fake_input_pointer: lost the Wayland display\n");
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    wl_proxy_destroy(input);
    wl_display_disconnect(display);
    return 0;
}
