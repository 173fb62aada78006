#include "related_strip.h"

#include <algorithm>

#include "rounding.h"

namespace colour {

namespace {

constexpr int kStripColumns = 100;  // columns per strip width; 101 are painted
constexpr float kChannelStep = 2.0f;

struct RunningColour {
    float red;
    float green;
    float blue;

    [[nodiscard]] ColorValue Painted() const {
        return Compose(static_cast<int>(ClampChannel(red)), static_cast<int>(ClampChannel(green)),
                       static_cast<int>(ClampChannel(blue)));
    }

    void Step() {
        red += kChannelStep;
        green += kChannelStep;
        blue += kChannelStep;
    }
};

}  // namespace

RelatedSpans RelatedRange(ColorValue colour) {
    const int red = ChannelOf(colour, Channel::Red);
    const int green = ChannelOf(colour, Channel::Green);
    const int blue = ChannelOf(colour, Channel::Blue);
    const int largest = std::max({red, green, blue});
    const int smallest = std::min({red, green, blue});

    int below = 0;
    if (largest <= 155 && smallest >= 100) {
        below = 100;
    } else if (smallest < 100) {
        below = smallest;
    } else {
        below = largest - 55;
    }
    // The spans always add up to 200 steps of one channel unit.
    return {static_cast<std::int16_t>(below), static_cast<std::int16_t>(200 - below)};
}

void PaintRelatedColors(Canvas& canvas, ColorValue colour) {
    const RelatedSpans spans = RelatedRange(colour);
    const Size size = canvas.DrawableSize();
    const float columnWidth = size.width / static_cast<float>(kStripColumns);
    const float height = RoundHalfEven(size.height);

    const float red = ChannelOf(colour, Channel::Red);
    const float green = ChannelOf(colour, Channel::Green);
    const float blue = ChannelOf(colour, Channel::Blue);
    const float below = spans.BelowSpan;
    const float above = spans.AboveSpan;

    float x = 0.0f;
    auto paintColumn = [&](RunningColour& shade) {
        // One sum serves as this column's right edge and the next one's left edge.
        const float right = x + columnWidth;
        canvas.FillRectangle({x, 0.0f}, {right, height}, shade.Painted());
        x = right;
        shade.Step();
    };

    RunningColour shade{red - below, green - below, blue - below};
    const int darker = static_cast<int>(RoundHalfEven(below / 2.0f));
    for (int i = 0; i < darker; ++i) {
        paintColumn(shade);
    }

    // The lighter run starts from the colour itself, not from where the darker run stopped.
    shade = {red, green, blue};
    const int last = static_cast<int>(RoundHalfEven(above / 2.0f + below / 2.0f));
    for (int i = darker; i <= last; ++i) {
        paintColumn(shade);
    }
}

}  // namespace colour
