#pragma once

// The pixels KWin gives for an area of the screen: plain values, no D-Bus.
//
// KWin's area capture takes a rectangle in its logical pixels and, with
// native-resolution, gives the outputs' physical pixels of it: at scale 2
// twice as many each way. An image here is labelled with the rectangle of
// XWayland's root pixels it shows (the same as the logical one, unless KWin
// scales the root), and a root pixel reads the physical one under its centre,
// as on wlroots. Pixels off every output come back clear (alpha 0).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "colour/colour_value.h"
#include "platform/pixel_area.h"

namespace platform::kwin {

// QImage's formats that KWin sends for a capture (QImage::Format's numbers).
inline constexpr std::uint32_t kFormatRgb32 = 4;
inline constexpr std::uint32_t kFormatArgb32 = 5;
inline constexpr std::uint32_t kFormatArgb32Premultiplied = 6;

// What the capture's reply says of the image written to the pipe.
struct ImageLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;  // bytes a row
    std::uint32_t format = 0;

    // The bytes KWin writes, or none for a layout we cannot read.
    [[nodiscard]] std::optional<std::size_t> Bytes() const;
};

struct AreaImage {
    ScreenRect logical;  // the root pixels asked for
    int width = 0;       // physical pixels
    int height = 0;
    std::vector<colour::ColorValue> pixels;  // row by row; kInvalidPixel off the outputs
    std::vector<ScreenRect> excluded;        // root pixels that may show our own windows

    // The image of `logical` from the bytes KWin wrote with `layout`; none when
    // they do not fit it.
    [[nodiscard]] static std::optional<AreaImage> FromRaw(const ScreenRect& logical,
                                                          const ImageLayout& layout,
                                                          std::span<const std::uint8_t> bytes);

    // The physical pixel under the centre of root pixel `at`, and the kAreaSide
    // physical pixels around it; pixels outside the image, off the outputs or
    // in one of `excluded` are kInvalidPixel. Nothing when `at` is not in the image.
    [[nodiscard]] std::optional<PixelArea> AreaAt(ScreenPoint at) const;

private:
    [[nodiscard]] colour::ColorValue PhysicalAt(int px, int py) const;
};

}  // namespace platform::kwin
