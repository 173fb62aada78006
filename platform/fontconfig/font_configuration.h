#pragma once

#include <thread>

namespace platform {

// Parsing fontconfig's configuration is the largest single cost of start-up,
// and the first font the window asks for waits for it. Started on its own
// thread before QApplication, it runs while Qt connects to the display and
// loads its plugins; join it before creating any widget.
[[nodiscard]] std::jthread ReadFontConfigurationAhead();

}  // namespace platform
