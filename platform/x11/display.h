#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Run before QApplication exists. Checks that Qt can open and draw on the X
// screen, and can show a window of `width` x `height` logical pixels at the
// scale that the environment asks for, then makes Qt use its X11 backend
// whatever QT_QPA_PLATFORM says (reading screen pixels and capturing the
// pointer over other windows needs X11, which XWayland provides on a Wayland
// session). Returns why the program cannot start, or nothing when it can.
[[nodiscard]] std::optional<std::string> PrepareDisplay(int width, int height);

// Why Qt could show no usable window of `width` x `height` logical pixels with
// QT_SCALE_FACTOR set to `scale` and QT_SCREEN_SCALE_FACTORS to `screenScales`
// (empty for unset), or nothing when it can. Both are read as Qt reads them:
// text that is no number, and screen factors of 0 or less, Qt ignores, and so
// does this. A scale of 0 or less, or one that is not finite, is refused; so is
// one that, with the first screen's factor, leaves the window without a pixel
// or makes it wider or taller than an X window can be (32767). Named screens'
// factors and later screens' are left to Qt: it may not have those screens.
[[nodiscard]] std::optional<std::string> ScaleProblem(std::string_view scale,
                                                      std::string_view screenScales, int width,
                                                      int height);

// Once the program runs: if the X server goes away, print one line saying so
// and exit with a failure status, instead of Qt's repeated warnings.
void ExitWhenDisplayLost();

}  // namespace platform
