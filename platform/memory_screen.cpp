/*
 * Answers reads from an image and counts them, so a test can check how a screen was used. Reads
 * give pixels only while a context is held.
 */
#include "memory_screen.h"

#include <algorithm>

#include "qt_colour.h"

namespace platform {

void MemoryScreen::Fill(colour::ColorValue colour) { image_.fill(ToQColor(colour)); }

void MemoryScreen::AcquireContext() {
    ++open_;
    ++acquired_;
}

colour::ColorValue MemoryScreen::At(ScreenPoint p) const {
    return image_.valid(p.x, p.y) ? FromQColor(image_.pixelColor(p.x, p.y)) : kInvalidPixel;
}

Sample MemoryScreen::ReadPixel(ScreenPoint at, ReadKind kind, bool wantArea) {
    if (open_ <= 0) {
        // A read without a context gives an empty sample and leaves the count and last kind alone.
        return {};
    }
    ++reads_;
    lastKind_ = kind;
    Sample sample{At(at), std::nullopt};
    if (wantArea && areaReadable_) {
        // Each cell goes through At, so cells past the image's edge become kInvalidPixel.
        PixelArea& area = sample.area.emplace(PixelArea::Unread(at));
        for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
            for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
                area.Set(dx, dy, At({at.x + dx, at.y + dy}));
            }
        }
    }
    return sample;
}

void MemoryScreen::MovePointerBy(int dx, int dy) {
    // In a 64-pixel-wide image, 60 moved by 10 stops at 63.
    pointer_ = {std::clamp(pointer_.x + dx, 0, image_.width() - 1),
                std::clamp(pointer_.y + dy, 0, image_.height() - 1)};
}

}  // namespace platform
