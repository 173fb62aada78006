#pragma once

// A canvas that keeps every rectangle it is asked to fill, in order, so tests can
// check each column's colour and edges exactly.

#include <vector>

#include "colour/canvas.h"

namespace colour::testing {

struct Fill {
    Point from;
    Point to;
    ColorValue colour = 0;
};

class RecordingCanvas final : public Canvas {
public:
    explicit RecordingCanvas(Size size) : size_(size) {}

    [[nodiscard]] Size DrawableSize() const override { return size_; }

    void FillRectangle(Point from, Point to, ColorValue colour) override {
        fills_.push_back({from, to, colour});
    }

    [[nodiscard]] const std::vector<Fill>& Fills() const { return fills_; }

private:
    Size size_;
    std::vector<Fill> fills_;
};

// Packs channels with shifts, independently of Compose.
constexpr ColorValue Packed(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}

}  // namespace colour::testing
