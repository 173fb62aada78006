#include "magnifier_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace picking {

using platform::ScreenPoint;
using platform::ScreenRect;

MagnifierSize MagnifierSizeFor(double devicePixelRatio) {
    const double ratio = std::max(1.0, devicePixelRatio);
    return {static_cast<int>(std::lround(8 * ratio)), static_cast<int>(std::lround(ratio))};
}

ScreenRect KeepClear(ScreenPoint tip, const PointerImage& pointer) {
    const ScreenRect image{tip.x - pointer.hotX, tip.y - pointer.hotY, pointer.width,
                           pointer.height};
    return image.United(platform::AreaAround(tip));
}

std::optional<ScreenRect> PlaceMagnifier(ScreenPoint tip, const PointerImage& pointer, int side,
                                         std::span<const ScreenRect> monitors,
                                         std::optional<ScreenRect> current) {
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&](const ScreenRect& m) { return m.Contains(tip); });
    if (monitor == monitors.end() || side > monitor->width || side > monitor->height) {
        return std::nullopt;
    }
    const ScreenRect clear = KeepClear(tip, pointer);
    // A gap of a quarter of the pointer's width: the pointer moves up to a tick
    // ahead of the magnifier.
    const int gap = std::max(1, pointer.width / 4);
    // Slides a rectangle along one axis so that it stays on the monitor.
    auto clampX = [&](int x) { return std::clamp(x, monitor->x, monitor->Right() - side); };
    auto clampY = [&](int y) { return std::clamp(y, monitor->y, monitor->Bottom() - side); };
    const int besideY = clampY(tip.y - side / 2);
    const int levelX = clampX(tip.x - side / 2);
    const ScreenRect candidates[] = {
        {clear.Right() + gap, besideY, side, side},   // right
        {clear.x - gap - side, besideY, side, side},  // left
        {levelX, clear.Bottom() + gap, side, side},   // below
        {levelX, clear.y - gap - side, side, side},   // above
    };
    const auto best =
        std::find_if(std::begin(candidates), std::end(candidates), [&](const ScreenRect& place) {
            return monitor->Contains(place) && !place.Intersects(clear);
        });
    if (best == std::end(candidates)) {
        return std::nullopt;
    }
    const ScreenRect margin{clear.x - gap, clear.y - gap, clear.width + 2 * gap,
                            clear.height + 2 * gap};
    if (current && monitor->Contains(*current) && !current->Intersects(margin) &&
        std::abs(current->x - best->x) <= side / 2 && std::abs(current->y - best->y) <= side / 2) {
        return current;
    }
    return *best;
}

}  // namespace picking
