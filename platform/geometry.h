#pragma once

// Qt places windows in device-independent (logical) pixels, while the screen
// is read in physical ones. Each monitor keeps its physical top-left corner in
// Qt's coordinates and scales what lies beyond it by its device pixel ratio;
// every conversion between the two goes through here.

#include <QPoint>
#include <QRect>

#include "pixel_area.h"

class QScreen;

namespace platform {

// The physical pixels that a logical rectangle on `screen` covers.
[[nodiscard]] ScreenRect ToPhysical(const QRect& logical, const QScreen& screen);
// The logical position of a physical point, on the monitor that holds it; the
// point itself where no monitor does.
[[nodiscard]] QPoint ToLogical(ScreenPoint physical);

}  // namespace platform
