#pragma once

#include <optional>
#include <string>

namespace platform {

// Run before QApplication exists. Picks Qt's X11 backend on a Wayland session
// (reading screen pixels and capturing the pointer over other windows needs
// X11, which XWayland provides) and checks that the X display can be opened.
// Returns why the program cannot start, or nothing when it can.
[[nodiscard]] std::optional<std::string> PrepareDisplay();

// Once the program runs: if the X server goes away, print one line saying so
// and exit with a failure status, instead of Qt's repeated warnings.
void ExitWhenDisplayLost();

}  // namespace platform
