#include "memory_screen.h"

#include <algorithm>

#include "qt_colour.h"

namespace platform {

void MemoryScreen::Fill(colour::ColorValue colour) { image_.fill(ToQColor(colour)); }

void MemoryScreen::AcquireContext() {
    ++open_;
    ++acquired_;
}

colour::ColorValue MemoryScreen::GetPixel(ScreenPoint at) {
    if (open_ <= 0) {
        return kInvalidPixel;
    }
    ++reads_;
    auto read = [this](ScreenPoint p) {
        return image_.valid(p.x, p.y) ? FromQColor(image_.pixelColor(p.x, p.y)) : kInvalidPixel;
    };
    if (areaWanted_ && areaReadable_) {
        area_ = PixelArea::Unread(at);
        for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
            for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
                area_.Set(dx, dy, read({at.x + dx, at.y + dy}));
            }
        }
    }
    return read(at);
}

void MemoryScreen::MovePointerBy(int dx, int dy) {
    pointer_ = {std::clamp(pointer_.x + dx, 0, image_.width() - 1),
                std::clamp(pointer_.y + dy, 0, image_.height() - 1)};
}

}  // namespace platform
