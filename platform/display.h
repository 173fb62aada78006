#pragma once

#include <optional>
#include <string>

namespace platform {

// Run before QApplication exists. Checks that Qt can open and draw on the X
// screen, then makes Qt use its X11 backend whatever QT_QPA_PLATFORM says
// (reading screen pixels and capturing the pointer over other windows needs
// X11, which XWayland provides on a Wayland session). Returns why the program
// cannot start, or nothing when it can.
[[nodiscard]] std::optional<std::string> PrepareDisplay();

// Once the program runs: if the X server goes away, print one line saying so
// and exit with a failure status, instead of Qt's repeated warnings.
void ExitWhenDisplayLost();

}  // namespace platform
