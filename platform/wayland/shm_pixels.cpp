/*
 * Turns the raw bytes of a captured frame into colour values. A format code is looked up once as a
 * Layout, which says how many bytes make a pixel and where its channels sit; the bytes are then
 * joined into a word, and each channel is cut out and brought to 8 bits. A layout of zero bytes
 * marks an unreadable format, and both the validity check and the decoders test for it. Row does
 * no checking itself, so callers need a valid image first.
 */
#include "shm_pixels.h"

#include "platform/pixel_area.h"

namespace platform::wayland {

namespace {

// Built byte by byte, so the result depends on neither the host's byte order nor the pointer's
// alignment.
std::uint32_t Word32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The 8-bit value of the `bits`-bit channel at `shift` of `word`.
int Channel(std::uint32_t word, int shift, int bits) {
    const auto value = static_cast<int>((word >> shift) & ((1u << bits) - 1));
    // A 10-bit channel loses its two lowest bits: 1023 becomes 255 and 512 becomes 128.
    if (bits >= 8) {
        return value >> (bits - 8);
    }
    // Repeating the top bits below makes full intensity reach 255: 5-bit 31 gives 248 | 7 = 255,
    // and 22 gives 176 | 5 = 181.
    return (value << (8 - bits)) | (value >> (2 * bits - 8));  // 5 and 6 bits
}

// Where each channel sits in a little-endian word.
struct Layout {
    int bytes = 0;
    int redShift = 0;
    int greenShift = 0;
    int blueShift = 0;
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
};

// Alpha and padding variants share an entry because the fourth channel is never read.
Layout LayoutOf(std::uint32_t format) {
    switch (format) {
        case shm::kArgb8888:
        case shm::kXrgb8888:
            return {4, 16, 8, 0};
        case shm::kAbgr8888:
        case shm::kXbgr8888:
            return {4, 0, 8, 16};
        case shm::kRgba8888:
        case shm::kRgbx8888:
            return {4, 24, 16, 8};
        case shm::kBgra8888:
        case shm::kBgrx8888:
            return {4, 8, 16, 24};
        case shm::kRgb888:
            return {3, 16, 8, 0};
        case shm::kBgr888:
            return {3, 0, 8, 16};
        case shm::kRgb565:
            return {2, 11, 5, 0, 5, 6, 5};
        case shm::kArgb2101010:
        case shm::kXrgb2101010:
            return {4, 20, 10, 0, 10, 10, 10};
        case shm::kAbgr2101010:
        case shm::kXbgr2101010:
            return {4, 0, 10, 20, 10, 10, 10};
        default:
            return {};
    }
}

std::uint32_t WordOf(const Layout& layout, const std::uint8_t* p) {
    switch (layout.bytes) {
        case 2:
            return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
        case 3:
            return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16;
        // Four bytes: callers turn away a layout of zero bytes before decoding, since this would
        // read four bytes regardless.
        default:
            return Word32(p);
    }
}

colour::ColorValue Decode(const Layout& layout, const std::uint8_t* p) {
    const std::uint32_t word = WordOf(layout, p);
    return colour::Compose(Channel(word, layout.redShift, layout.redBits),
                           Channel(word, layout.greenShift, layout.greenBits),
                           Channel(word, layout.blueShift, layout.blueBits));
}

}  // namespace

int BytesPerPixel(std::uint32_t format) { return LayoutOf(format).bytes; }

colour::ColorValue DecodePixel(std::uint32_t format, const std::uint8_t* pixel) {
    const Layout layout = LayoutOf(format);
    return layout.bytes == 0 ? kInvalidPixel : Decode(layout, pixel);
}

void DecodeRow(std::uint32_t format, const std::uint8_t* row, int count, colour::ColorValue* out) {
    if (format == shm::kXrgb8888 || format == shm::kArgb8888) {
        // The screen's usual format, worth its own loop: bytes B, G, R, X.
        for (int i = 0; i < count; ++i, row += 4) {
            // Red ends up in the lowest byte and blue in the third; the fourth source byte is
            // skipped.
            out[i] = row[2] | row[1] << 8 | row[0] << 16;
        }
        return;
    }
    const Layout layout = LayoutOf(format);
    for (int i = 0; i < count; ++i, row += layout.bytes) {
        // For an unreadable format `row` does not advance and is never read, yet all `count`
        // outputs are still set.
        out[i] = layout.bytes == 0 ? kInvalidPixel : Decode(layout, row);
    }
}

bool ShmImage::Valid() const {
    const int perPixel = BytesPerPixel(format);
    // The stride may exceed the pixels' own bytes, as rows can be padded; the last row must have
    // its full stride too.
    return perPixel > 0 && width > 0 && height > 0 && stride >= width * perPixel &&
           bytes.size() >= static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
}

const std::uint8_t* ShmImage::Row(int y) const {
    // `y` must lie in 0 to height - 1. With three inverted rows, screen row 0 is stored row 2.
    const int stored = yInverted ? height - 1 - y : y;
    return bytes.data() + static_cast<std::size_t>(stored) * static_cast<std::size_t>(stride);
}

colour::ColorValue ShmImage::At(int x, int y) const {
    if (!Valid() || x < 0 || y < 0 || x >= width || y >= height) {
        return kInvalidPixel;
    }
    return DecodePixel(format, Row(y) + static_cast<std::size_t>(x * BytesPerPixel(format)));
}

}  // namespace platform::wayland
