// Decoding the pixel bytes a compositor puts in a screen capture: every wl_shm
// format it may name, the y_invert flag, and all 2^24 colours in the usual two.
#include "platform/wayland/shm_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_area.h"
#include "support/case_name.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::kInvalidPixel;
using platform::wayland::BytesPerPixel;
using platform::wayland::DecodePixel;
using platform::wayland::DecodeRow;
using platform::wayland::ShmImage;
namespace shm = platform::wayland::shm;

struct FormatCase {
    std::string name;
    std::uint32_t format;
    std::vector<std::uint8_t> bytes;  // one pixel, in memory order
    ColorValue wanted;
};

class DecodeTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeTest, ReadsTheChannelsFromTheirBytes) {
    const FormatCase& c = GetParam();
    ASSERT_EQ(BytesPerPixel(c.format), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(DecodePixel(c.format, c.bytes.data()), c.wanted);
    // The row decoder agrees, on a row of three of the same pixel.
    std::vector<std::uint8_t> row;
    for (int i = 0; i < 3; ++i) {
        row.insert(row.end(), c.bytes.begin(), c.bytes.end());
    }
    std::vector<ColorValue> decoded(3, 0);
    DecodeRow(c.format, row.data(), 3, decoded.data());
    EXPECT_EQ(decoded, std::vector<ColorValue>(3, c.wanted));
}

// Red 0x12, green 0x34, blue 0x56 in each format, and an alpha or padding byte
// that must not matter.
const ColorValue kColour = Compose(0x12, 0x34, 0x56);

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeTest,
    ::testing::Values(
        FormatCase{"xrgb8888", shm::kXrgb8888, {0x56, 0x34, 0x12, 0xFF}, kColour},
        FormatCase{"argb8888", shm::kArgb8888, {0x56, 0x34, 0x12, 0x80}, kColour},
        FormatCase{"xbgr8888", shm::kXbgr8888, {0x12, 0x34, 0x56, 0x00}, kColour},
        FormatCase{"abgr8888", shm::kAbgr8888, {0x12, 0x34, 0x56, 0x7F}, kColour},
        FormatCase{"rgbx8888", shm::kRgbx8888, {0xAA, 0x56, 0x34, 0x12}, kColour},
        FormatCase{"rgba8888", shm::kRgba8888, {0x01, 0x56, 0x34, 0x12}, kColour},
        FormatCase{"bgrx8888", shm::kBgrx8888, {0xAA, 0x12, 0x34, 0x56}, kColour},
        FormatCase{"bgra8888", shm::kBgra8888, {0x01, 0x12, 0x34, 0x56}, kColour},
        FormatCase{"rgb888", shm::kRgb888, {0x56, 0x34, 0x12}, kColour},
        FormatCase{"bgr888", shm::kBgr888, {0x12, 0x34, 0x56}, kColour},
        // 5-6-5: red 31, green 32, blue 1 widen to 255, 130, 8 by bit replication.
        FormatCase{"rgb565", shm::kRgb565, {0x01, 0xFC}, Compose(255, 130, 8)},
        // 10 bits a channel: 0x3FC, 0x200, 0x003 give their top bytes 255, 128, 0.
        FormatCase{
            "xrgb2101010", shm::kXrgb2101010, {0x03, 0x00, 0xC8, 0x3F}, Compose(255, 128, 0)},
        FormatCase{
            "argb2101010", shm::kArgb2101010, {0x03, 0x00, 0xC8, 0xFF}, Compose(255, 128, 0)},
        FormatCase{
            "xbgr2101010", shm::kXbgr2101010, {0x03, 0x00, 0xC8, 0x3F}, Compose(0, 128, 255)},
        FormatCase{
            "abgr2101010", shm::kAbgr2101010, {0x03, 0x00, 0xC8, 0xFF}, Compose(0, 128, 255)}),
    testsupport::CaseName<FormatCase>);

TEST(Decode, AFormatThatHoldsNoPlainRgbReadsAsInvalid) {
    const std::uint32_t yuyv = platform::wayland::Fourcc('Y', 'U', 'Y', 'V');
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(BytesPerPixel(yuyv), 0);
    EXPECT_EQ(DecodePixel(yuyv, bytes), kInvalidPixel);
    const ShmImage image{bytes, 1, 1, 4, yuyv, false};
    EXPECT_FALSE(image.Valid());
    EXPECT_EQ(image.At(0, 0), kInvalidPixel);
}

// Every colour, stored as the compositor stores it, reads back as itself.
TEST(Decode, EveryColourInXrgbAndXbgr) {
    constexpr int kRow = 4096;
    std::vector<std::uint8_t> xrgb(kRow * 4);
    std::vector<std::uint8_t> xbgr(kRow * 4);
    std::vector<ColorValue> out(kRow);
    for (int first = 0; first < (1 << 24); first += kRow) {
        for (int i = 0; i < kRow; ++i) {
            const int v = first + i;
            const auto r = static_cast<std::uint8_t>(v & 255);
            const auto g = static_cast<std::uint8_t>((v >> 8) & 255);
            const auto b = static_cast<std::uint8_t>((v >> 16) & 255);
            const std::size_t at = static_cast<std::size_t>(i) * 4;
            xrgb[at] = b, xrgb[at + 1] = g, xrgb[at + 2] = r, xrgb[at + 3] = 0xFF;
            xbgr[at] = r, xbgr[at + 1] = g, xbgr[at + 2] = b, xbgr[at + 3] = 0x00;
        }
        DecodeRow(shm::kXrgb8888, xrgb.data(), kRow, out.data());
        for (int i = 0; i < kRow; ++i) {
            ASSERT_EQ(out[static_cast<std::size_t>(i)], first + i) << "XRGB8888";
        }
        DecodeRow(shm::kXbgr8888, xbgr.data(), kRow, out.data());
        for (int i = 0; i < kRow; ++i) {
            ASSERT_EQ(out[static_cast<std::size_t>(i)], first + i) << "XBGR8888";
        }
    }
}

// Two rows of two XRGB8888 pixels, with four bytes of padding after each row.
const std::vector<std::uint8_t> kTwoRows = {
    0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0xEE, 0xEE, 0xEE, 0xEE,  // red, green
    0xFF, 0x00, 0x00, 0, 0xFF, 0xFF, 0xFF, 0, 0xEE, 0xEE, 0xEE, 0xEE,  // blue, white
};

TEST(ShmImage, ReadsRowsTopDownWithTheirStride) {
    const ShmImage image{kTwoRows, 2, 2, 12, shm::kXrgb8888, false};
    ASSERT_TRUE(image.Valid());
    EXPECT_EQ(image.At(0, 0), Compose(255, 0, 0));
    EXPECT_EQ(image.At(1, 0), Compose(0, 255, 0));
    EXPECT_EQ(image.At(0, 1), Compose(0, 0, 255));
    EXPECT_EQ(image.At(1, 1), Compose(255, 255, 255));
}

TEST(ShmImage, YInvertedComesLastRowFirst) {
    const ShmImage image{kTwoRows, 2, 2, 12, shm::kXrgb8888, true};
    EXPECT_EQ(image.At(0, 0), Compose(0, 0, 255));
    EXPECT_EQ(image.At(1, 0), Compose(255, 255, 255));
    EXPECT_EQ(image.At(0, 1), Compose(255, 0, 0));
    EXPECT_EQ(image.At(1, 1), Compose(0, 255, 0));
}

TEST(ShmImage, OutsideItOrTooShortIsInvalid) {
    const ShmImage image{kTwoRows, 2, 2, 12, shm::kXrgb8888, false};
    EXPECT_EQ(image.At(2, 0), kInvalidPixel);
    EXPECT_EQ(image.At(0, -1), kInvalidPixel);
    const ShmImage shortOfBytes{kTwoRows, 2, 3, 12, shm::kXrgb8888, false};
    EXPECT_FALSE(shortOfBytes.Valid());
    const ShmImage strideTooSmall{kTwoRows, 4, 2, 12, shm::kXrgb8888, false};
    EXPECT_FALSE(strideTooSmall.Valid());
}

}  // namespace
