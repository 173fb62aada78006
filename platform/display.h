#pragma once

#include <optional>
#include <string>

namespace platform {

// Run before QApplication exists. Picks Qt's X11 backend, also on a Wayland
// session and where QT_QPA_PLATFORM lists it as a fallback (reading screen
// pixels and capturing the pointer over other windows needs X11, which
// XWayland provides), and checks that Qt can open and draw on the X screen.
// Returns why the program cannot start, or nothing when it can.
[[nodiscard]] std::optional<std::string> PrepareDisplay();

// Once the program runs: if the X server goes away, print one line saying so
// and exit with a failure status, instead of Qt's repeated warnings.
void ExitWhenDisplayLost();

}  // namespace platform
