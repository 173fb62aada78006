/*
 * Keeps a row-major picture of one output that starts out unknown and fills in as captures are
 * merged. A merge clips the capture to the picture, then goes row by row, decoding the stretches
 * between the protected rectangles straight into the pixel store. Protected pixels are not
 * written, so they hold their earlier colour or stay kInvalidPixel.
 */
#include "output_image.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace platform::wayland {

OutputImage::OutputImage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), kInvalidPixel) {
}

long OutputImage::Known() const {
    return static_cast<long>(std::count_if(
        pixels_.begin(), pixels_.end(), [](colour::ColorValue v) { return v != kInvalidPixel; }));
}

colour::ColorValue OutputImage::At(ScreenPoint at) const {
    if (at.x < 0 || at.y < 0 || at.x >= width_ || at.y >= height_) {
        return kInvalidPixel;
    }
    return pixels_[static_cast<std::size_t>(at.y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(at.x)];
}

// Near an edge, the cells that fall outside the image come back from At as kInvalidPixel.
PixelArea OutputImage::AreaAround(ScreenPoint at, ScreenPoint label) const {
    PixelArea area = PixelArea::Unread(label);
    for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
        for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
            area.Set(dx, dy, At({at.x + dx, at.y + dy}));
        }
    }
    return area;
}

long OutputImage::MergeExcept(const ShmImage& capture, ScreenPoint origin,
                              std::span<const ScreenRect> keep) {
    if (!capture.Valid()) {
        return 0;
    }
    // In output pixels, so subtracting `origin` gives a capture position that is never negative,
    // even when the capture starts left of or above the image.
    const ScreenRect target =
        ScreenRect{origin.x, origin.y, capture.width, capture.height}.Intersection(
            {0, 0, width_, height_});
    if (target.Empty()) {
        return 0;
    }
    const int perPixel = BytesPerPixel(capture.format);
    long taken = 0;
    std::vector<std::pair<int, int>> kept;  // the columns each rectangle keeps in one row
    kept.reserve(keep.size());
    for (int y = target.y; y < target.Bottom(); ++y) {
        const std::uint8_t* source = capture.Row(y - origin.y);
        colour::ColorValue* line =
            pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        auto take = [&](int from, int to) {
            if (to > from) {
                DecodeRow(capture.format,
                          source + static_cast<std::size_t>((from - origin.x) * perPixel),
                          to - from, line + from);
                taken += to - from;
            }
        };
        kept.clear();
        for (const ScreenRect& r : keep) {
            if (!r.Empty() && y >= r.y && y < r.Bottom()) {
                // Clamping turns a rectangle beside the target into an empty span at its edge,
                // which takes nothing away.
                kept.emplace_back(std::clamp(r.x, target.x, target.Right()),
                                  std::clamp(r.Right(), target.x, target.Right()));
            }
        }
        // The sweep below only moves right, so the spans must come in order of their start.
        std::sort(kept.begin(), kept.end());
        // What lies between the kept parts of this row is taken.
        int from = target.x;
        for (const auto& [keepFrom, keepTo] : kept) {
            take(from, keepFrom);
            // The maximum handles overlaps: in a row 0 to 10 keeping 2 to 5 and 4 to 7, it takes 0
            // to 2 and 7 to 10, five pixels.
            from = std::max(from, keepTo);
        }
        take(from, target.Right());
    }
    return taken;
}
}  // namespace platform::wayland
