/*
 * Decodes a captured image's raw bytes into colours and answers from them the square of physical
 * pixels around a root pixel. ImageLayout::Bytes() first decides whether a layout can be read, and
 * FromRaw() relies on its limits to stay inside the bytes. AreaAt() finds the physical centre and
 * fetches each pixel through PhysicalAt(), which consults `excluded` at every read, so that list
 * can be filled in after decoding.
 */
#include "area_image.h"

#include <cstring>

#include "colour/colour_value.h"

namespace platform::kwin {

std::optional<std::size_t> ImageLayout::Bytes() const {
    const bool known =
        format == kFormatRgb32 || format == kFormatArgb32 || format == kFormatArgb32Premultiplied;
    // The side limits come before width * 4, which therefore cannot overflow. Rows may be padded:
    // 33 x 33 pixels need a stride of at least 132, which makes 4356 bytes.
    if (!known || width == 0 || height == 0 || width > 4096 || height > 4096 ||
        stride < width * 4) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(stride) * height;
}

std::optional<AreaImage> AreaImage::FromRaw(const ScreenRect& logical, const ImageLayout& layout,
                                            std::span<const std::uint8_t> bytes) {
    const std::optional<std::size_t> size = layout.Bytes();
    if (!size || bytes.size() < *size || logical.Empty()) {
        return std::nullopt;
    }
    AreaImage image;
    image.logical = logical;
    image.width = static_cast<int>(layout.width);
    image.height = static_cast<int>(layout.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t argb = 0;  // QImage's 32-bit formats hold 0xAARRGGBB, host order
            std::memcpy(&argb, bytes.data() + static_cast<std::size_t>(y) * layout.stride + x * 4,
                        sizeof argb);
            // The top byte of kFormatRgb32 is no alpha, so it is not tested there.
            const bool clear = layout.format != kFormatRgb32 && (argb >> 24) == 0;
            // The screen is opaque wherever an output shows it, so premultiplied
            // or not, its colour channels are the pixel's.
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                clear ? kInvalidPixel
                      : colour::Compose(static_cast<int>((argb >> 16) & 0xFF),
                                        static_cast<int>((argb >> 8) & 0xFF),
                                        static_cast<int>(argb & 0xFF));
        }
    }
    return image;
}

// At scale 2, columns 6 and 7 both go back to root offset 3, so excluding one root pixel blanks
// every physical pixel that shows it.
colour::ColorValue AreaImage::PhysicalAt(int px, int py) const {
    if (px < 0 || py < 0 || px >= width || py >= height) {
        return kInvalidPixel;
    }
    // Back to the root pixel it shows, to leave out our own windows.
    const ScreenPoint root{logical.x + px * logical.width / width,
                           logical.y + py * logical.height / height};
    for (const ScreenRect& ours : excluded) {
        if (ours.Contains(root)) {
            return kInvalidPixel;
        }
    }
    return pixels[static_cast<std::size_t>(py) * width + px];
}

std::optional<PixelArea> AreaImage::AreaAt(ScreenPoint at) const {
    if (!logical.Contains(at) || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // The physical pixel under the root pixel's centre: (i + 1/2) * scale.
    const int cx = static_cast<int>(((2 * (at.x - logical.x) + 1) * std::int64_t{width}) /
                                    (2 * std::int64_t{logical.width}));
    // Doubling keeps the half pixel in whole numbers: with 66 rows for 33 root pixels, offset 3
    // gives 7 * 66 / 66 = 7.
    const int cy = static_cast<int>(((2 * (at.y - logical.y) + 1) * std::int64_t{height}) /
                                    (2 * std::int64_t{logical.height}));
    PixelArea area = PixelArea::Unread(at);
    for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
        for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
            area.Set(dx, dy, PhysicalAt(cx + dx, cy + dy));
        }
    }
    return area;
}

}  // namespace platform::kwin
