/*
 * Presses keys through the server's XTEST extension and reads the clipboard back as a pasting
 * client would, on the connection an XSession lends. A key tap turns keysyms into keycodes through
 * the server's keyboard map, then sends fake presses and releases and ends in a round trip. A
 * clipboard read makes a throwaway window, asks for the selection to be converted into a property
 * on it, and polls the connection for the answer. Other events polled meanwhile are dropped.
 */
#include "x_keyboard.h"

#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/x11/reply.h"

namespace xtest {

namespace {

// The reply is one flat array with perCode keysyms for each keycode, so the row of `code` starts
// at code * perCode. With a first keycode of 8 and 7 keysyms a code, a match at index 210 is row
// 30, which is keycode 38. The lowest matching keycode wins.
std::optional<std::uint8_t> KeycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    auto map = platform::Own(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!map) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        // Only the unshifted keysym: Shift is pressed separately.
        if (syms[code * perCode] == keysym) return static_cast<std::uint8_t>(first + code);
    }
    return std::nullopt;
}

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
    auto reply = platform::Own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

bool TapKey(XSession& x, std::uint32_t keysym, std::uint32_t modifier) {
    xcb_connection_t* c = x.Connection();
    const auto key = KeycodeOf(c, keysym);
    const auto held = modifier != 0 ? KeycodeOf(c, modifier) : std::optional<std::uint8_t>();
    // Both lookups are settled before anything is sent, so a missing key or modifier leaves
    // nothing pressed.
    if (!key || (modifier != 0 && !held)) return false;
    auto fake = [&](std::uint8_t type, std::uint8_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    if (held) fake(XCB_KEY_PRESS, *held);
    fake(XCB_KEY_PRESS, *key);
    fake(XCB_KEY_RELEASE, *key);
    if (held) fake(XCB_KEY_RELEASE, *held);
    x.Sync();
    return true;
}

std::optional<std::string> ClipboardText(XSession& x) {
    xcb_connection_t* c = x.Connection();
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const xcb_atom_t property = Atom(c, "TINTOVO_TEST_PASTE");
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.Root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(c, window, clipboard, utf8, property, XCB_CURRENT_TIME);
    // Polling for events does not flush, so without this the conversion request could sit in the
    // output buffer until the deadline.
    xcb_flush(c);

    std::optional<std::string> text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        auto event = platform::Own(xcb_poll_for_event(c));
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The top bit marks an event sent by another client, as a selection owner's answer is; the
        // mask leaves the plain type.
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->requestor != window) continue;
        answered = true;
        // A refused conversion, or a selection with no owner, is answered with property None, and
        // the result stays empty.
        if (notify->property == XCB_ATOM_NONE) break;
        // The 1 deletes the property once it is read to its end. The length counts four-byte
        // units, so 1 << 16 allows 262144 bytes.
        auto reply = platform::Own(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
            nullptr));
        if (reply) {
            text.emplace(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        }
    }
    xcb_destroy_window(c, window);
    x.Sync();
    return text;
}

std::optional<WindowPlace> ViewableWindowNamed(XSession& x, const std::string& name) {
    return ViewableWindowNamed(x.Connection(), x.Root(), name, x.Root());
}

}  // namespace xtest
