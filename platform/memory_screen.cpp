#include "memory_screen.h"

#include "qt_colour.h"

namespace platform {

void MemoryScreen::Fill(colour::ColorValue colour) { image_.fill(ToQColor(colour)); }

void MemoryScreen::AcquireContext() {
    ++open_;
    ++acquired_;
}

colour::ColorValue MemoryScreen::GetPixel(ScreenPoint at) {
    if (open_ <= 0 || !image_.valid(at.x, at.y)) {
        return kInvalidPixel;
    }
    return FromQColor(image_.pixelColor(at.x, at.y));
}

}  // namespace platform
