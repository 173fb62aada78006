/*
 * Turns raw image bytes into colours for the visual classes of an X server. ImageLayout finds a
 * pixel's value in a row, and PixelFormat maps that value to a colour, through one table per
 * channel (Decomposed) or one colormap (Indexed). Both factories mark a format readable only after
 * their checks pass; without that mark ColourOfValue answers kInvalidPixel. For a decomposed
 * visual, DecomposedQuery lists the pixels whose server colours fill the three channel tables, and
 * Store changes entries later.
 */
#include "pixel_format.h"

#include <bit>

#include "screen.h"

namespace platform {

namespace {

// A channel mask must be one run of set bits, of no more than 16.
bool IsChannelMask(std::uint32_t mask) {
    // Zero must be refused before the shift below: countr_zero gives 32 for it, and shifting a
    // 32-bit value by 32 is undefined.
    if (mask == 0 || std::popcount(mask) > 16) {
        return false;
    }
    // With its low zeros gone, a solid run shares no bit with itself plus one: 0x7E0 becomes 0x3F,
    // and 0x3F & 0x40 is 0. A mask with a gap, such as 0x5, gives 0x5 & 0x6 = 4.
    const std::uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

std::size_t LevelsOf(std::uint32_t mask) { return std::size_t{1} << std::popcount(mask); }

}  // namespace

bool ImageLayout::Supported() const {
    const bool knownSize = bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
                           bitsPerPixel == 24 || bitsPerPixel == 32;
    return knownSize && depth >= 1 && depth <= bitsPerPixel && scanlinePad >= 8 &&
           scanlinePad % 8 == 0;
}

int ImageLayout::RowBytes(int width) const {
    const int bits = width * bitsPerPixel;
    // Rounded up to whole pad units: 3 pixels of 24 bits are 72 bits, which a pad of 32 makes 96,
    // or 12 bytes.
    return (bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
}

std::uint32_t ImageLayout::PixelValue(std::span<const std::uint8_t> row, int x) const {
    std::uint32_t value = 0;
    if (bitsPerPixel == 4) {
        const std::uint8_t byte = row[static_cast<std::size_t>(x / 2)];
        const bool high = (x % 2 == 0) == msbFirst;
        value = high ? byte >> 4 : byte & 0x0Fu;
    } else {
        const int bytes = bitsPerPixel / 8;
        const auto first = static_cast<std::size_t>(x * bytes);
        for (int i = 0; i < bytes; ++i) {
            // Taken from the most significant byte down: 0x34 0x12 with msbFirst false gives
            // 0x1234.
            const std::uint8_t byte =
                row[first + static_cast<std::size_t>(msbFirst ? i : bytes - 1 - i)];
            value = (value << 8) | byte;
        }
    }
    // A 24-bit pixel stored in 32 bits leaves the top byte undefined.
    return depth >= 32 ? value : value & ((std::uint32_t{1} << depth) - 1);
}

PixelFormat::Channel PixelFormat::MakeChannel(std::uint32_t mask,
                                              std::span<const ServerColour> reported,
                                              std::uint16_t ServerColour::*field) {
    Channel channel{mask, std::countr_zero(mask), {}};
    channel.levels.reserve(reported.size());
    for (const ServerColour& entry : reported) {
        channel.levels.push_back(static_cast<std::uint8_t>(entry.*field >> 8));
    }
    return channel;
}

PixelFormat PixelFormat::Decomposed(ImageLayout layout, VisualClass visualClass,
                                    std::uint32_t redMask, std::uint32_t greenMask,
                                    std::uint32_t blueMask, std::span<const ServerColour> red,
                                    std::span<const ServerColour> green,
                                    std::span<const ServerColour> blue) {
    PixelFormat format;
    format.layout_ = layout;
    format.class_ = visualClass;
    // Each table must have one entry per channel value, since ColourOfValue indexes the levels
    // without a bounds check.
    const bool masksFit = IsChannelMask(redMask) && IsChannelMask(greenMask) &&
                          IsChannelMask(blueMask) && red.size() == LevelsOf(redMask) &&
                          green.size() == LevelsOf(greenMask) && blue.size() == LevelsOf(blueMask);
    if (!layout.Supported() || !masksFit ||
        (visualClass != VisualClass::TrueColor && visualClass != VisualClass::DirectColor)) {
        return format;
    }
    format.red_ = MakeChannel(redMask, red, &ServerColour::red);
    format.green_ = MakeChannel(greenMask, green, &ServerColour::green);
    format.blue_ = MakeChannel(blueMask, blue, &ServerColour::blue);
    format.readable_ = true;
    return format;
}

PixelFormat PixelFormat::Indexed(ImageLayout layout, VisualClass visualClass,
                                 std::span<const ServerColour> colormap) {
    PixelFormat format;
    format.layout_ = layout;
    format.class_ = visualClass;
    if (!layout.Supported() || colormap.empty() || visualClass == VisualClass::TrueColor ||
        visualClass == VisualClass::DirectColor) {
        return format;
    }
    format.colours_.reserve(colormap.size());
    for (const ServerColour& entry : colormap) {
        format.colours_.push_back(FromServerColour(entry));
    }
    format.readable_ = true;
    return format;
}

std::vector<std::uint32_t> PixelFormat::DecomposedQuery(std::uint32_t redMask,
                                                        std::uint32_t greenMask,
                                                        std::uint32_t blueMask) {
    std::vector<std::uint32_t> pixels;
    for (const std::uint32_t mask : {redMask, greenMask, blueMask}) {
        if (!IsChannelMask(mask)) {
            return {};
        }
        const int shift = std::countr_zero(mask);
        // Red pixels come first, then green, then blue, each from level 0 up: masks 0xF800, 0x7E0
        // and 0x1F give 32 + 64 + 32 = 128 pixels.
        for (std::uint32_t index = 0; index < LevelsOf(mask); ++index) {
            pixels.push_back(index << shift);
        }
    }
    return pixels;
}

bool PixelFormat::Dynamic() const {
    // X lets clients change the colormaps of these classes, so a stored table can go out of date.
    return class_ == VisualClass::GrayScale || class_ == VisualClass::PseudoColor ||
           class_ == VisualClass::DirectColor;
}

colour::ColorValue PixelFormat::ColourOfValue(std::uint32_t pixel) const {
    if (!readable_) {
        return kInvalidPixel;
    }
    // Indexed refuses an empty colormap and Decomposed leaves colours_ empty, so this test tells
    // the two kinds apart.
    if (!colours_.empty()) {
        return pixel < colours_.size() ? colours_[pixel] : kInvalidPixel;
    }
    return colour::Compose(red_.levels[red_.IndexOf(pixel)], green_.levels[green_.IndexOf(pixel)],
                           blue_.levels[blue_.IndexOf(pixel)]);
}

void PixelFormat::Store(std::uint32_t pixel, ServerColour reported) {
    if (!readable_) {
        return;
    }
    if (!colours_.empty()) {
        if (pixel < colours_.size()) {
            colours_[pixel] = FromServerColour(reported);
        }
        return;
    }
    // Levels are shared: storing one pixel also changes the colour of other pixels with the same
    // red, green or blue level.
    red_.levels[red_.IndexOf(pixel)] = static_cast<std::uint8_t>(reported.red >> 8);
    green_.levels[green_.IndexOf(pixel)] = static_cast<std::uint8_t>(reported.green >> 8);
    blue_.levels[blue_.IndexOf(pixel)] = static_cast<std::uint8_t>(reported.blue >> 8);
}

}  // namespace platform
