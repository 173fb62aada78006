#pragma once

#include "colour_value.h"

namespace colour {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

// What the strip painters need from a drawable: its size in pixels and
// filling an axis-aligned rectangle between two corners with one colour.
class Canvas {
public:
    virtual ~Canvas() = default;
    [[nodiscard]] virtual Size DrawableSize() const = 0;
    virtual void FillRectangle(Point from, Point to, ColorValue colour) = 0;
};

}  // namespace colour
