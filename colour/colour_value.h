#pragma once

// A colour as one packed integer: red in bits 0-7, green in 8-15, blue in 16-23.
// The same integer is the "Long:" readout, an entry of the held list and the
// swatch's background. Values the program composes or samples keep bits 24-31
// clear, but every helper here also accepts the rest of the 32-bit range.

#include <cstdint>
#include <string>
#include <string_view>

namespace colour {

using ColorValue = std::int32_t;
using ChannelValue = std::int16_t;

enum class Channel { Red, Green, Blue };

// Truncating division (not a shift), so negative values keep the historic
// behaviour: only the top bit and 15 gives (15, 1, 1).
[[nodiscard]] constexpr ChannelValue ChannelOf(ColorValue value, Channel channel) {
    switch (channel) {
        case Channel::Red:
            return static_cast<ChannelValue>(value & 255);
        case Channel::Green:
            return static_cast<ChannelValue>((value / 256) & 255);
        case Channel::Blue:
            return static_cast<ChannelValue>((value / 65536) & 255);
    }
    return 0;
}

// Arguments above 255 count as 255; callers never pass negatives.
[[nodiscard]] constexpr ColorValue Compose(int red, int green, int blue) {
    auto limit = [](int channel) { return channel > 255 ? 255 : channel; };
    return limit(red) + 256 * limit(green) + 65536 * limit(blue);
}

// The decimal text of a channel value: "0" to "255".
[[nodiscard]] std::string ChannelText(ChannelValue channel);

// The channel's value in two uppercase hex digits ("0A", "FF"), from its decimal
// channel text. A text that is not a channel text gives an empty result.
[[nodiscard]] std::string ToHexPair(std::string_view channelText);

// The three channel texts of one colour, taken red, green, blue.
struct ChannelTexts {
    std::string red;
    std::string green;
    std::string blue;

    friend bool operator==(const ChannelTexts&, const ChannelTexts&) = default;
};

[[nodiscard]] ChannelTexts ChannelTextsOf(ColorValue value);

// "RGB(255, 128, 0)"
[[nodiscard]] std::string RgbReadout(const ChannelTexts& texts);
// "#FF8000"
[[nodiscard]] std::string HtmlReadout(const ChannelTexts& texts);
// "16744703", or "-2147483633" for a value with the top bit set.
[[nodiscard]] std::string LongReadout(ColorValue value);

}  // namespace colour
