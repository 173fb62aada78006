#pragma once

// Real keys through XTest and the clipboard read back, for tests of the
// keyboard aids and the copy. Works on the XSession's own connection.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>

#include "x_session.h"
#include "x_window_named.h"

namespace xtest {

// Keysyms of the keys the tests press.
inline constexpr std::uint32_t kKeyLeft = 0xff51;
inline constexpr std::uint32_t kKeyUp = 0xff52;
inline constexpr std::uint32_t kKeyRight = 0xff53;
inline constexpr std::uint32_t kKeyDown = 0xff54;
inline constexpr std::uint32_t kKeyShift = 0xffe1;
inline constexpr std::uint32_t kKeyControl = 0xffe3;
inline constexpr std::uint32_t kKeyC = 0x0063;
inline constexpr std::uint32_t kKeySpace = 0x0020;
inline constexpr std::uint32_t kKeyReturn = 0xff0d;
inline constexpr std::uint32_t kKeyTab = 0xff09;
inline constexpr std::uint32_t kKeyEscape = 0xff1b;

// Presses and releases `keysym`, with `modifier` (a modifier's keysym, or 0)
// held around it. False if the keyboard has no such key.
[[nodiscard]] bool TapKey(XSession& x, std::uint32_t keysym, std::uint32_t modifier = 0);

// The CLIPBOARD selection as UTF-8 text, asked from its owner the way a paste
// asks; nothing if no one owns it or the owner does not answer in time.
[[nodiscard]] std::optional<std::string> ClipboardText(XSession& x);

// A viewable window with this WM_NAME, top-level or in a window manager's
// frame: its place on the root.
[[nodiscard]] std::optional<WindowPlace> ViewableWindowNamed(XSession& x, const std::string& name);

}  // namespace xtest
