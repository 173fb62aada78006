/*
 * Paints a two-pixel bevel as eight filled strips, the outer ring before the inner one, and leaves
 * the middle untouched.
 */
#include "sunken_border.h"

#include <QPainter>
#include <QPalette>

namespace platform {

void DrawSunkenBorder(QPainter& painter, const QRect& rect, const QPalette& palette) {
    const int x = rect.x();
    const int y = rect.y();
    const int w = rect.width();
    const int h = rect.height();
    // Two pixels on each side need at least four, or opposite edges would overlap.
    if (w < 4 || h < 4) {
        return;
    }
    // The lines as qDrawWinPanel lays them out, each a filled logical pixel wide.
    const QColor outerTopLeft = palette.color(QPalette::Dark);
    const QColor outerBottomRight = palette.color(QPalette::Light);
    const QColor innerTopLeft = palette.color(QPalette::Shadow);
    const QColor innerBottomRight = palette.color(QPalette::Midlight);
    // Top and left strips stop one pixel short, leaving the shared corners to the bottom and
    // right: with x = 0 and w = 10, this covers 0 to 8 and the right strip 9.
    painter.fillRect(QRect(x, y, w - 1, 1), outerTopLeft);
    painter.fillRect(QRect(x, y, 1, h - 1), outerTopLeft);
    painter.fillRect(QRect(x, y + h - 1, w, 1), outerBottomRight);
    painter.fillRect(QRect(x + w - 1, y, 1, h), outerBottomRight);
    painter.fillRect(QRect(x + 1, y + 1, w - 3, 1), innerTopLeft);
    painter.fillRect(QRect(x + 1, y + 1, 1, h - 3), innerTopLeft);
    painter.fillRect(QRect(x + 1, y + h - 2, w - 2, 1), innerBottomRight);
    painter.fillRect(QRect(x + w - 2, y + 1, 1, h - 2), innerBottomRight);
}

}  // namespace platform
