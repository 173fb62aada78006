#pragma once

// Qt places windows in its logical pixels (device-independent: its device
// pixels divided by the screen's device pixel ratio, which QT_SCALE_FACTOR
// multiplies), while X reads the screen and reports the pointer in its root
// pixels, which are Qt's device pixels. Each monitor keeps its top-left corner
// in X's pixels in Qt's coordinates too, and scales what lies beyond it by its
// ratio; every conversion between the two goes through here. (On XWayland X's
// root pixels are the compositor's logical ones, not an output's own.)

#include <QPoint>
#include <QRect>

#include "pixel_area.h"

class QScreen;

namespace platform {

// X's root pixels that a rectangle of Qt's logical pixels on `screen` covers.
[[nodiscard]] ScreenRect ToPhysical(const QRect& logical, const QScreen& screen);
// Qt's logical position of a root pixel, on the monitor that holds it; the
// point itself where no monitor does.
[[nodiscard]] QPoint ToLogical(ScreenPoint root);

}  // namespace platform
