/*
 * Converts between Qt's logical pixels and X's root pixels by scaling only the offset from a
 * monitor's top-left corner, which is the same in both.
 */
#include "geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace platform {

namespace {

int Scaled(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

ScreenRect ToPhysical(const QRect& logical, const QScreen& screen) {
    const QPoint origin = screen.geometry().topLeft();
    const qreal ratio = screen.devicePixelRatio();
    const QPoint from = logical.topLeft() - origin;
    return {origin.x() + Scaled(from.x() * ratio), origin.y() + Scaled(from.y() * ratio),
            Scaled(logical.width() * ratio), Scaled(logical.height() * ratio)};
}

QPoint ToLogical(ScreenPoint root) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // A 1280 x 720 screen at (0, 0) with ratio 1.5 covers 1920 x 1080 root pixels, so root x
        // 1500 is found here and becomes logical 1000.
        const QRect covered(logical.topLeft(), (QSizeF(logical.size()) * ratio).toSize());
        if (covered.contains(root.x, root.y)) {
            return logical.topLeft() + QPoint(Scaled((root.x - logical.x()) / ratio),
                                              Scaled((root.y - logical.y()) / ratio));
        }
    }
    return {root.x, root.y};
}

}  // namespace platform
