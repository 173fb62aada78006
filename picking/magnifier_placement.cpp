#include "magnifier_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace picking {

using platform::ScreenPoint;
using platform::ScreenRect;

MagnifierSize MagnifierSizeFor(double devicePixelRatio, int textHeight) {
    const double ratio = std::max(1.0, devicePixelRatio);
    const int frame = static_cast<int>(std::lround(ratio));
    return {static_cast<int>(std::lround(8 * ratio)), frame,
            textHeight > 0 ? textHeight + 2 * frame : 0};
}

ScreenRect KeepClear(ScreenPoint tip, const PointerImage& pointer) {
    const ScreenRect image{tip.x - pointer.hotX, tip.y - pointer.hotY, pointer.width,
                           pointer.height};
    return image.United(platform::AreaAround(tip));
}

std::optional<ScreenRect> PlaceMagnifier(ScreenPoint tip, const PointerImage& pointer,
                                         const MagnifierSize& size,
                                         std::span<const ScreenRect> monitors,
                                         const ScreenRect& window,
                                         std::optional<ScreenRect> current,
                                         std::optional<ScreenPoint> cameFrom) {
    const int width = size.Side();
    const int height = size.Height();
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&](const ScreenRect& m) { return m.Contains(tip); });
    if (monitor == monitors.end() || width > monitor->width || height > monitor->height) {
        return std::nullopt;
    }
    const ScreenRect clear = KeepClear(tip, pointer);
    // A gap of a quarter of the pointer's width: the pointer moves up to a tick
    // ahead of the magnifier.
    const int gap = std::max(1, pointer.width / 4);
    // Slides a rectangle along one axis so that it stays on the monitor.
    auto clampX = [&](int x) { return std::clamp(x, monitor->x, monitor->Right() - width); };
    auto clampY = [&](int y) { return std::clamp(y, monitor->y, monitor->Bottom() - height); };
    const int rightX = clear.Right() + gap;
    const int leftX = clear.x - gap - width;
    const int belowY = clear.Bottom() + gap;
    const int aboveY = clear.y - gap - height;
    // The cells' middle level with the tip, or the middle column under it.
    const int besideY = clampY(tip.y - size.Side() / 2);
    const int levelX = clampX(tip.x - width / 2);
    // Past our window: above or below it for a place at the side, left or right
    // of it for a place below or above.
    const int overY = clampY(window.y - height);
    const int underY = clampY(window.Bottom());
    const int beforeX = clampX(window.x - width);
    const int afterX = clampX(window.Right());
    const ScreenRect candidates[] = {
        {rightX, besideY, width, height}, {leftX, besideY, width, height},
        {levelX, belowY, width, height},  {levelX, aboveY, width, height},
        {rightX, overY, width, height},   {rightX, underY, width, height},
        {leftX, overY, width, height},    {leftX, underY, width, height},
        {beforeX, belowY, width, height}, {afterX, belowY, width, height},
        {beforeX, aboveY, width, height}, {afterX, aboveY, width, height},
    };
    auto fits = [&](const ScreenRect& place) {
        return monitor->Contains(place) && !place.Intersects(clear) && !place.Intersects(window);
    };
    const ScreenRect back = cameFrom ? KeepClear(*cameFrom, pointer) : ScreenRect{};
    auto clearOfBack = [&](const ScreenRect& place) {
        return fits(place) && !place.Intersects(back);
    };
    // After a jump, across its line first: a pointer that jumped goes on or
    // comes back along it. Only the four places right beside the pointer: the
    // others are for our window.
    const bool across = cameFrom && std::abs(cameFrom->x - tip.x) >= std::abs(cameFrom->y - tip.y);
    const ScreenRect* beside = std::begin(candidates);
    const ScreenRect* order[] = {beside, beside + 1, beside + 2, beside + 3};
    if (across) {
        std::rotate(std::begin(order), std::begin(order) + 2, std::end(order));
    }
    const auto away = std::find_if(std::begin(order), std::end(order),
                                   [&](const ScreenRect* place) { return clearOfBack(*place); });
    const ScreenRect* best = away != std::end(order)
                                 ? *away
                                 : std::find_if(std::begin(candidates), std::end(candidates), fits);
    if (best == std::end(candidates)) {
        return std::nullopt;
    }
    const ScreenRect margin{clear.x - gap, clear.y - gap, clear.width + 2 * gap,
                            clear.height + 2 * gap};
    if (current && monitor->Contains(*current) && !current->Intersects(margin) &&
        !current->Intersects(window) && (!current->Intersects(back) || best->Intersects(back)) &&
        std::abs(current->x - best->x) <= width / 2 &&
        std::abs(current->y - best->y) <= height / 2) {
        return current;
    }
    return *best;
}

}  // namespace picking
