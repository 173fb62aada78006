/*
 * Builds the readout texts of a packed colour, using locale-free decimal conversion. The three
 * channels first become decimal texts, and those texts, not the numbers, feed both the RGB and the
 * HTML readout. The hex digits therefore come from parsing each decimal text back, with strict
 * checks on its form. The long readout skips the channels and prints the packed integer itself.
 */
#include "colour_value.h"

#include <charconv>
#include <cstddef>

namespace colour {

namespace {

// Enough for "-2147483648".
constexpr std::size_t kDecimalBufferSize = 12;

template <typename Integer>
std::string DecimalText(Integer value) {
    char buffer[kDecimalBufferSize];
    // to_chars ignores the locale, so the readouts never pick up grouping marks.
    const auto result = std::to_chars(buffer, buffer + kDecimalBufferSize, value);
    // to_chars writes no terminator, so the end comes from result.ptr; the longest 32-bit text
    // takes 11 of the 12 bytes.
    return std::string(buffer, result.ptr);
}

// A channel text is one to three digits, no leading zero unless it is "0",
// and at most 255. Returns -1 for anything else.
int ParseChannelText(std::string_view text) {
    // The three-character cap also bounds the sum below at 999, so it cannot overflow.
    if (text.empty() || text.size() > 3) {
        return -1;
    }
    if (text.size() > 1 && text.front() == '0') {
        return -1;
    }
    int value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        value = value * 10 + (digit - '0');
    }
    return value <= 255 ? value : -1;
}

}  // namespace

std::string ChannelText(ChannelValue channel) { return DecimalText(channel); }

std::string ToHexPair(std::string_view channelText) {
    const int value = ParseChannelText(channelText);
    if (value < 0) {
        return {};
    }
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    // The value is 0 to 255 here, so both indexes stay within 0 to 15: 202 gives 12 and 10, "CA".
    return {kHexDigits[static_cast<std::size_t>(value / 16)],
            kHexDigits[static_cast<std::size_t>(value % 16)]};
}

ChannelTexts ChannelTextsOf(ColorValue value) {
    return {ChannelText(ChannelOf(value, Channel::Red)),
            ChannelText(ChannelOf(value, Channel::Green)),
            ChannelText(ChannelOf(value, Channel::Blue))};
}

std::string RgbReadout(const ChannelTexts& texts) {
    std::string readout;
    readout.reserve(18);  // "RGB(255, 255, 255)"
    readout += "RGB(";
    readout += texts.red;
    readout += ", ";
    readout += texts.green;
    readout += ", ";
    readout += texts.blue;
    readout += ')';
    return readout;
}

// A text that is not a channel text adds no digits, leaving the result shorter than seven
// characters.
std::string HtmlReadout(const ChannelTexts& texts) {
    std::string readout = "#";
    readout += ToHexPair(texts.red);
    readout += ToHexPair(texts.green);
    readout += ToHexPair(texts.blue);
    return readout;
}

std::string LongReadout(ColorValue value) { return DecimalText(value); }

}  // namespace colour
