#pragma once

// What the pixels of one X screen mean: how a Z-pixmap image stores them and
// which colour each pixel value shows. Plain values, no X connection, so every
// server's format can be checked headless; x11/formats.cpp builds one per
// screen from the connection's setup and the server's own colour answers.
//
// A channel reads as the server reports that pixel (QueryColors on the default
// colormap), taken to 8 bits by its top byte. That is bit replication for 5-
// and 6-bit channels (6-bit 13 gives 52) and dropping the low bits for 10-bit
// ones (the 0x3FC that #FF is stored as gives 255), so a colour painted the
// usual way reads back as it was asked for.

#include <cstdint>
#include <span>
#include <vector>

#include "colour/colour_value.h"

namespace platform {

// The core protocol's visual classes, with its numbers.
enum class VisualClass : std::uint8_t {
    StaticGray = 0,
    GrayScale = 1,
    StaticColor = 2,
    PseudoColor = 3,
    TrueColor = 4,
    DirectColor = 5,
};

// A colormap entry as QueryColors reports it: 16 bits a channel.
struct ServerColour {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
};

// The colour the program shows for a server colour: each channel's top byte.
[[nodiscard]] constexpr colour::ColorValue FromServerColour(ServerColour c) {
    return colour::Compose(c.red >> 8, c.green >> 8, c.blue >> 8);
}

// How one screen's pixels lie in a Z-pixmap image row.
struct ImageLayout {
    int depth = 24;
    int bitsPerPixel = 32;  // 4, 8, 16, 24 or 32 can be read
    int scanlinePad = 32;   // each row is padded to a multiple of this many bits
    bool msbFirst = false;  // the server's image byte order (also the nibble order at 4 bits)

    [[nodiscard]] bool Supported() const;
    // The bytes that one row of `width` pixels takes, padding included.
    [[nodiscard]] int RowBytes(int width) const;
    // The value of pixel `x` of `row`, which must hold at least RowBytes(x + 1) bytes.
    [[nodiscard]] std::uint32_t PixelValue(std::span<const std::uint8_t> row, int x) const;
};

class PixelFormat {
public:
    // A format that reads nothing: every pixel is kInvalidPixel.
    PixelFormat() = default;

    // TrueColor and DirectColor: a pixel packs one index per channel. `red`,
    // `green` and `blue` hold what the server reports for each index of its
    // channel (the entry for index i at i), and so have 2^bits entries where
    // bits is the number of bits in the channel's mask.
    [[nodiscard]] static PixelFormat Decomposed(ImageLayout layout, VisualClass visualClass,
                                                std::uint32_t redMask, std::uint32_t greenMask,
                                                std::uint32_t blueMask,
                                                std::span<const ServerColour> red,
                                                std::span<const ServerColour> green,
                                                std::span<const ServerColour> blue);
    // The colormap classes: a pixel is an index into `colormap`.
    [[nodiscard]] static PixelFormat Indexed(ImageLayout layout, VisualClass visualClass,
                                             std::span<const ServerColour> colormap);

    [[nodiscard]] const ImageLayout& Layout() const { return layout_; }
    [[nodiscard]] bool Readable() const { return readable_; }
    // Whether other clients can change what a pixel value shows (GrayScale,
    // PseudoColor, DirectColor). Then what the tables hold is only as fresh as
    // the last Store for that pixel value.
    [[nodiscard]] bool Dynamic() const;

    // The colour of a pixel value; kInvalidPixel outside the colormap.
    [[nodiscard]] colour::ColorValue ColourOfValue(std::uint32_t pixel) const;
    // The colour of pixel `x` of an image row.
    [[nodiscard]] colour::ColorValue Decode(std::span<const std::uint8_t> row, int x) const {
        return ColourOfValue(layout_.PixelValue(row, x));
    }

    // The pixel values whose server colours Decomposed needs: each channel's
    // indices in turn (red, green, blue), with the other channels 0.
    [[nodiscard]] static std::vector<std::uint32_t> DecomposedQuery(std::uint32_t redMask,
                                                                    std::uint32_t greenMask,
                                                                    std::uint32_t blueMask);

    // Records what the server now reports for one pixel value.
    void Store(std::uint32_t pixel, ServerColour reported);

private:
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        std::vector<std::uint8_t> levels;  // the 8-bit value of each index

        [[nodiscard]] std::uint32_t IndexOf(std::uint32_t pixel) const {
            return (pixel & mask) >> shift;
        }
    };
    [[nodiscard]] static Channel MakeChannel(std::uint32_t mask,
                                             std::span<const ServerColour> reported,
                                             std::uint16_t ServerColour::*field);

    ImageLayout layout_;
    VisualClass class_ = VisualClass::TrueColor;
    bool readable_ = false;
    Channel red_, green_, blue_;               // Decomposed
    std::vector<colour::ColorValue> colours_;  // Indexed
};

}  // namespace platform
