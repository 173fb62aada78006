#pragma once

#include <QRect>

class QPainter;
class QPalette;

namespace platform {

// The classic two-pixel sunken 3-D border along the inside of `rect`: dark
// then shadow along the top and left, light then midlight along the bottom and
// right, one logical pixel each. Qt's own qDrawWinPanel draws device pixels on
// a scaled screen, which leaves half the border unpainted at a ratio of 2.
void DrawSunkenBorder(QPainter& painter, const QRect& rect, const QPalette& palette);

}  // namespace platform
