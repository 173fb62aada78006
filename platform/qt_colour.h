#pragma once

#include <QColor>

#include "colour/colour_value.h"

namespace platform {

// Any ColorValue maps to the colour of its three channels, so values with the
// top byte set still paint.
[[nodiscard]] inline QColor ToQColor(colour::ColorValue value) {
    using colour::Channel;
    return QColor(colour::ChannelOf(value, Channel::Red), colour::ChannelOf(value, Channel::Green),
                  colour::ChannelOf(value, Channel::Blue));
}

[[nodiscard]] inline colour::ColorValue FromQColor(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return colour::Compose(rgb.red(), rgb.green(), rgb.blue());
}

}  // namespace platform
