#pragma once

// What the bytes of a wl_shm buffer mean. A compositor fills a screen capture
// in the one format it names for that frame; these are the formats it may name
// that hold plain RGB. Plain values, no connection, so each layout can be
// checked headless.
//
// Each channel is taken to 8 bits as the X11 side does: bit replication for
// 5- and 6-bit channels, the top 8 bits of a 10-bit one. Alpha is ignored: a
// captured screen is opaque.

#include <cstdint>
#include <span>

#include "colour/colour_value.h"

namespace platform::wayland {

// wl_shm.format: 0 and 1 are its own names, every other value is the DRM
// fourcc code, whose names give the channels from the top bit of a
// little-endian word down ("XRGB8888": the bytes are B, G, R, X).
[[nodiscard]] constexpr std::uint32_t Fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
           static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24;
}
namespace shm {
inline constexpr std::uint32_t kArgb8888 = 0;
inline constexpr std::uint32_t kXrgb8888 = 1;
inline constexpr std::uint32_t kXbgr8888 = Fourcc('X', 'B', '2', '4');
inline constexpr std::uint32_t kAbgr8888 = Fourcc('A', 'B', '2', '4');
inline constexpr std::uint32_t kRgbx8888 = Fourcc('R', 'X', '2', '4');
inline constexpr std::uint32_t kRgba8888 = Fourcc('R', 'A', '2', '4');
inline constexpr std::uint32_t kBgrx8888 = Fourcc('B', 'X', '2', '4');
inline constexpr std::uint32_t kBgra8888 = Fourcc('B', 'A', '2', '4');
inline constexpr std::uint32_t kRgb888 = Fourcc('R', 'G', '2', '4');
inline constexpr std::uint32_t kBgr888 = Fourcc('B', 'G', '2', '4');
inline constexpr std::uint32_t kRgb565 = Fourcc('R', 'G', '1', '6');
inline constexpr std::uint32_t kXrgb2101010 = Fourcc('X', 'R', '3', '0');
inline constexpr std::uint32_t kArgb2101010 = Fourcc('A', 'R', '3', '0');
inline constexpr std::uint32_t kXbgr2101010 = Fourcc('X', 'B', '3', '0');
inline constexpr std::uint32_t kAbgr2101010 = Fourcc('A', 'B', '3', '0');
}  // namespace shm

// The bytes one pixel takes in `format`; 0 for a format that cannot be read.
[[nodiscard]] int BytesPerPixel(std::uint32_t format);

// The colour of the pixel whose bytes start at `pixel`, which holds at least
// BytesPerPixel(format) bytes; kInvalidPixel for a format that cannot be read.
[[nodiscard]] colour::ColorValue DecodePixel(std::uint32_t format, const std::uint8_t* pixel);

// Decodes `count` pixels from `row` into `out`, one format test per row.
void DecodeRow(std::uint32_t format, const std::uint8_t* row, int count, colour::ColorValue* out);

// A captured frame as the compositor left it in shared memory.
struct ShmImage {
    std::span<const std::uint8_t> bytes;  // stride * height bytes
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint32_t format = shm::kXrgb8888;
    bool yInverted = false;  // the frame's y_invert flag: the last row comes first

    [[nodiscard]] bool Valid() const;
    // The colour at (x, y) of the frame as shown on the screen.
    [[nodiscard]] colour::ColorValue At(int x, int y) const;
    // Row y as shown on the screen, width * BytesPerPixel(format) bytes.
    [[nodiscard]] const std::uint8_t* Row(int y) const;
};

}  // namespace platform::wayland
