#include "output_map.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace platform::wayland {

namespace {

using Wide = std::int64_t;

// n / d rounded towards minus infinity, for d > 0.
Wide FloorDiv(Wide n, Wide d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
Wide CeilDiv(Wide n, Wide d) { return -FloorDiv(-n, d); }

struct Fraction {
    Wide numerator;
    Wide denominator;  // 0 stands for infinity
};

// The fraction with the smallest denominator strictly between low and high
// (0 <= low < high), by walking the continued fractions of both bounds.
Fraction SimplestBetween(Fraction low, Fraction high) {
    const Wide whole = low.numerator / low.denominator;
    if (high.denominator == 0 || (whole + 1) * high.denominator < high.numerator) {
        return {whole + 1, 1};
    }
    // Both bounds lie in [whole, whole + 1]: take the whole part off and look
    // for the reciprocal of what is left, which lies between the reciprocals.
    const Fraction lowRest{low.numerator - whole * low.denominator, low.denominator};
    const Fraction highRest{high.numerator - whole * high.denominator, high.denominator};
    const Fraction reciprocal = SimplestBetween({highRest.denominator, highRest.numerator},
                                                {lowRest.denominator, lowRest.numerator});
    return {whole * reciprocal.numerator + reciprocal.denominator, reciprocal.numerator};
}

Wide Gcd(Wide a, Wide b) {
    while (b != 0) {
        a = std::exchange(b, a % b);
    }
    return a;
}

// The scales that a logical length allows for one in the output's own pixels,
// whichever way the compositor rounded: strictly between own / (logical + 1)
// and own / (logical - 1).
struct Bounds {
    Fraction low;
    Fraction high;
};
Bounds BoundsOf(int own, int logical) {
    return {{own, Wide{logical} + 1}, {own, Wide{logical} - 1}};
}

bool Less(Fraction a, Fraction b) {
    if (b.denominator == 0) {
        return a.denominator != 0;
    }
    if (a.denominator == 0) {
        return false;
    }
    return a.numerator * b.denominator < b.numerator * a.denominator;
}

// Output-relative logical position -> the output's own pixels, times the
// scale's denominator.
Wide Scaled(Wide logical, Scale scale) { return logical * scale.numerator; }

// The compositor draws the layout into the buffer through the inverse of the
// output's transform (wlroots: wlr_box_transform with the inverted transform,
// over the shown size `w` x `h`). Only the quarter turns differ from their
// inverse. The same turn serves a region in logical pixels, so it is written
// once for either grid.
template <class Rect>
Rect TurnedIntoBuffer(int transform, int w, int h, const Rect& r) {
    switch (transform) {
        case kRotated90:  // drawn through a turn of 270
            return {r.y, w - r.Right(), r.height, r.width};
        case kRotated180:
            return {w - r.Right(), h - r.Bottom(), r.width, r.height};
        case kRotated270:  // drawn through a turn of 90
            return {h - r.Bottom(), r.x, r.height, r.width};
        case kFlipped:
            return {w - r.Right(), r.y, r.width, r.height};
        case kFlipped90:
            return {r.y, r.x, r.height, r.width};
        case kFlipped180:
            return {r.x, h - r.Bottom(), r.width, r.height};
        case kFlipped270:
            return {h - r.Bottom(), w - r.Right(), r.height, r.width};
        default:
            return r;
    }
}

}  // namespace

Scale ScaleOf(const OutputGeometry& output) {
    const int lw = output.logical.width;
    const int lh = output.logical.height;
    const int pw = output.ShownWidth();
    const int ph = output.ShownHeight();
    if (lw <= 0 || lh <= 0 || pw <= 0 || ph <= 0) {
        return {};
    }
    const Bounds across = BoundsOf(pw, lw);
    const Bounds down = BoundsOf(ph, lh);
    const Fraction low = Less(across.low, down.low) ? down.low : across.low;
    const Fraction high = Less(across.high, down.high) ? across.high : down.high;
    if (Less(low, high)) {
        const Fraction simplest = SimplestBetween(low, high);
        return {static_cast<int>(simplest.numerator), static_cast<int>(simplest.denominator)};
    }
    // Sizes that no single scale explains: go by the width.
    const Wide divisor = Gcd(pw, lw);
    return {static_cast<int>(pw / divisor), static_cast<int>(lw / divisor)};
}

std::optional<OutputPixel> MapToOutput(std::span<const OutputGeometry> outputs, ScreenPoint at) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputGeometry& output = outputs[i];
        if (!output.Readable() || !output.logical.Contains(at)) {
            continue;
        }
        const Scale scale = ScaleOf(output);
        // The centre of logical pixel d is at d + 1/2: the output's own
        // (2d + 1) * s / 2.
        auto own = [&](int offset, int limit) {
            const Wide twice = Scaled(2 * Wide{offset} + 1, scale);
            const Wide pixel = FloorDiv(twice, 2 * Wide{scale.denominator});
            return static_cast<int>(std::clamp<Wide>(pixel, 0, limit - 1));
        };
        const OutputPoint shown{own(at.x - output.logical.x, output.ShownWidth()),
                                own(at.y - output.logical.y, output.ShownHeight())};
        return OutputPixel{static_cast<int>(i), ToBuffer(output, shown), shown};
    }
    return std::nullopt;
}

OutputRect ToBuffer(const OutputGeometry& output, const OutputRect& shown) {
    return TurnedIntoBuffer(output.transform, output.ShownWidth(), output.ShownHeight(), shown);
}

OutputPoint ToBuffer(const OutputGeometry& output, OutputPoint shown) {
    const OutputRect pixel = ToBuffer(output, OutputRect{shown.x, shown.y, 1, 1});
    return {pixel.x, pixel.y};
}

OutputRect PhysicalCover(const OutputGeometry& output, const ScreenRect& logical) {
    const ScreenRect part = logical.Intersection(output.logical);
    if (part.Empty() || !output.Readable()) {
        return {};
    }
    const Scale scale = ScaleOf(output);
    const Wide den = scale.denominator;
    const Wide left = FloorDiv(Scaled(part.x - output.logical.x, scale), den);
    const Wide top = FloorDiv(Scaled(part.y - output.logical.y, scale), den);
    const Wide right = CeilDiv(Scaled(part.Right() - output.logical.x, scale), den);
    const Wide bottom = CeilDiv(Scaled(part.Bottom() - output.logical.y, scale), den);
    const OutputRect cover{static_cast<int>(left), static_cast<int>(top),
                           static_cast<int>(right - left), static_cast<int>(bottom - top)};
    return cover.Intersection({0, 0, output.ShownWidth(), output.ShownHeight()});
}

ScreenRect CaptureRegion(const OutputGeometry& output, const ScreenRect& logical) {
    const ScreenRect part = logical.Intersection(output.logical);
    if (part.Empty() || !output.Readable()) {
        return {};
    }
    const int den = ScaleOf(output).denominator;
    const int x = part.x - output.logical.x;
    const int y = part.y - output.logical.y;
    if (output.transform == kRotated90 || output.transform == kRotated270) {
        // Its bounding box with its mirror image, kept symmetric as it aligns.
        const int w = output.logical.width;
        const int h = output.logical.height;
        const int left = std::min(x, w - (x + part.width)) / den * den;
        const int top = std::min(y, h - (y + part.height)) / den * den;
        return {left, top, w - 2 * left, h - 2 * top};
    }
    const int alignedX = x / den * den;  // x, y >= 0
    const int alignedY = y / den * den;
    return {alignedX, alignedY, part.width + x - alignedX, part.height + y - alignedY};
}

OutputPoint RegionInBuffer(const OutputGeometry& output, const ScreenRect& region) {
    // The same turn over the logical size, then scaled.
    const ScreenRect turned =
        TurnedIntoBuffer(output.transform, output.logical.width, output.logical.height, region);
    const Scale scale = ScaleOf(output);
    return {static_cast<int>(FloorDiv(Scaled(turned.x, scale), scale.denominator)),
            static_cast<int>(FloorDiv(Scaled(turned.y, scale), scale.denominator))};
}

OutputPoint RegionOrigin(const OutputGeometry& output, const ScreenRect& region) {
    const Scale scale = ScaleOf(output);
    return {static_cast<int>(Scaled(region.x, scale) / scale.denominator),
            static_cast<int>(Scaled(region.y, scale) / scale.denominator)};
}

bool PointerPlaceKnown(std::span<const OutputGeometry> outputs, ScreenPoint at) {
    int rootRight = 0;
    int rootBottom = 0;
    for (const OutputGeometry& output : outputs) {
        rootRight = std::max(rootRight, output.logical.Right());
        rootBottom = std::max(rootBottom, output.logical.Bottom());
    }
    // Every layout point that X would keep at `at`: past an edge of the root,
    // the whole strip beyond it.
    constexpr int kFar = 1 << 28;
    auto span = [](int p, int last) -> std::pair<int, int> {
        const int from = p <= 0 ? -kFar : p;
        const int to = p >= last ? kFar : p + 1;
        return {from, to};
    };
    const auto [left, right] = span(at.x, rootRight - 1);
    const auto [top, bottom] = span(at.y, rootBottom - 1);
    const ScreenRect sameForX{left, top, right - left, bottom - top};
    for (const OutputGeometry& output : outputs) {
        const ScreenRect there = sameForX.Intersection(output.logical);
        if (there.Empty()) {
            continue;
        }
        if (there.width > 1 || there.height > 1 || !there.Contains(at)) {
            return false;
        }
    }
    return true;
}

}  // namespace platform::wayland
