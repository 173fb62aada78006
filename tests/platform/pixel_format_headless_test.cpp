// Decoding the pixel bytes of every kind of X server: the channel layouts,
// byte orders and pixel sizes, and the colormap classes.
#include "platform/pixel_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "support/case_name.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::ImageLayout;
using platform::PixelFormat;
using platform::ServerColour;
using platform::VisualClass;
using testsupport::PrintTo;

// What an X server reports for the entries of a TrueColor channel of `bits`
// bits: each index scaled to 16 bits (so 6-bit 13 is 0x34D3 and 10-bit 0x3FC is 0xFF3E).
std::vector<ServerColour> ServerRamp(int bits) {
    // Five bits give a top index of 31, so the loop makes 32 entries. The product below fits 32
    // bits for channels of up to 16 bits.
    const std::uint32_t top = (std::uint32_t{1} << bits) - 1;
    std::vector<ServerColour> ramp;
    for (std::uint32_t i = 0; i <= top; ++i) {
        // The division rounds down: 13 * 65535 / 63 is 13523, or 0x34D3. The top index always
        // reaches 65535.
        const auto level = static_cast<std::uint16_t>(i * 65535 / top);
        // The level goes into all three fields, so the same ramp can serve as a red, green or blue
        // table.
        ramp.push_back({level, level, level});
    }
    return ramp;
}

// The masks say which bits of a pixel value hold each channel; the number of set bits is the
// channel's width.
struct Visual {
    int depth;
    std::uint32_t red, green, blue;
};
constexpr Visual k565{16, 0xF800, 0x07E0, 0x001F};
// Depth 15 leaves one bit of a 16-bit pixel unused, which the pad bit case sets on purpose.
constexpr Visual k555{15, 0x7C00, 0x03E0, 0x001F};
constexpr Visual k888{24, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr Visual k101010{30, 0x3FF00000, 0x000FFC00, 0x000003FF};

// Builds a format whose tables fit its masks: for 5-6-5 the ramps have 32, 64 and 32 entries. The
// 32 in the layout is the scanline pad in bits.
PixelFormat TrueColor(const Visual& v, int bitsPerPixel, bool msbFirst) {
    const ImageLayout layout{v.depth, bitsPerPixel, 32, msbFirst};
    return PixelFormat::Decomposed(
        layout, VisualClass::TrueColor, v.red, v.green, v.blue, ServerRamp(std::popcount(v.red)),
        ServerRamp(std::popcount(v.green)), ServerRamp(std::popcount(v.blue)));
}

// An 8-bit colormap whose entry i is (i, 255 - i, i / 2) in the top bytes, and a
// low byte that must not matter.
std::vector<ServerColour> Colormap(int entries) {
    std::vector<ServerColour> map;
    for (int i = 0; i < entries; ++i) {
        // Level 200 becomes 0xC87F: the top byte gives 200 back, while code that let the low byte
        // in would give another colour.
        auto wide = [](int level) { return static_cast<std::uint16_t>(level * 256 + 0x7F); };
        // Each component follows its own rule, so swapped channels show up: entry 200 is (200, 55,
        // 100). The remainder keeps levels within a byte for maps of more than 256 entries.
        map.push_back({wide(i % 256), wide(255 - i % 256), wide(i % 256 / 2)});
    }
    return map;
}

// The map gets one entry for every index the depth allows, 16 at depth 4 and 256 at depth 8. Cases
// that need a shorter map build their format directly.
PixelFormat Indexed(VisualClass visualClass, int depth, int bitsPerPixel, bool msbFirst) {
    return PixelFormat::Indexed({depth, bitsPerPixel, 32, msbFirst}, visualClass,
                                Colormap(1 << depth));
}

struct DecodeCase {
    std::string name;
    PixelFormat format;
    std::vector<std::uint8_t> row;
    // Counts pixels, not bytes: x = 2 at 16 bits per pixel reads bytes 4 and 5 of the row.
    int x;
    // Either a composed colour or kInvalidPixel, for formats and values that can't be decoded.
    ColorValue expected;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ReadsTheColourTheServerReports) {
    const DecodeCase& row = GetParam();
    EXPECT_EQ(row.format.Decode(row.row, row.x), row.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Servers, Decode, ::testing::Values(
    // #FF8000 as a client paints it at 5-6-5: red 31, green 32, blue 0.
    DecodeCase{"rgb565_lsb_orange", TrueColor(k565, 16, false), {0x00, 0xFC}, 0, Compose(255, 130, 0)},
    DecodeCase{"rgb565_msb_orange", TrueColor(k565, 16, true), {0xFC, 0x00}, 0, Compose(255, 130, 0)},
    // Bit replication, not rounding: 13 * 255 / 63 would round to 53.
    DecodeCase{"rgb565_green_13_is_52", TrueColor(k565, 16, false), {0xA0, 0x01}, 0, Compose(0, 52, 0)},
    DecodeCase{"rgb565_third_pixel", TrueColor(k565, 16, false),
               {0, 0, 0, 0, 0x1F, 0x00, 0xFF, 0xFF}, 2, Compose(0, 0, 255)},
    DecodeCase{"rgb555_white", TrueColor(k555, 16, false), {0xFF, 0x7F}, 0, Compose(255, 255, 255)},
    DecodeCase{"rgb555_ignores_the_pad_bit", TrueColor(k555, 16, false), {0x00, 0xFC}, 0, Compose(255, 0, 0)},
    DecodeCase{"rgb555_red_1_is_8", TrueColor(k555, 16, true), {0x04, 0x00}, 0, Compose(8, 0, 0)},
    // #FF is stored as 0x3FC; the server reports 0xFF3E, whose top byte is 255.
    DecodeCase{"depth30_white_as_painted", TrueColor(k101010, 32, false),
               {0xFC, 0xF3, 0xCF, 0x3F}, 0, Compose(255, 255, 255)},
    DecodeCase{"depth30_0x3FB_is_254", TrueColor(k101010, 32, true),
               {0x3F, 0xB0, 0x00, 0x00}, 0, Compose(254, 0, 0)},
    DecodeCase{"depth30_blue_low_bits_dropped", TrueColor(k101010, 32, false),
               {0x03, 0x00, 0x00, 0x00}, 0, Compose(0, 0, 0)},
    DecodeCase{"depth24_in_32_ignores_the_top_byte", TrueColor(k888, 32, false),
               {0x10, 0x20, 0x30, 0xAB}, 0, Compose(0x30, 0x20, 0x10)},
    DecodeCase{"depth24_in_32_msb_first", TrueColor(k888, 32, true),
               {0xAB, 0x30, 0x20, 0x10}, 0, Compose(0x30, 0x20, 0x10)},
    DecodeCase{"depth24_packed_second_pixel", TrueColor(k888, 24, false),
               {0x00, 0x80, 0xFF, 0x11, 0x22, 0x33}, 1, Compose(0x33, 0x22, 0x11)},
    DecodeCase{"depth24_packed_msb_first", TrueColor(k888, 24, true),
               {0x00, 0x80, 0xFF, 0x11, 0x22, 0x33}, 1, Compose(0x11, 0x22, 0x33)},
    DecodeCase{"directcolor_reads_its_colormap",
               PixelFormat::Decomposed({24, 32, 32, false}, VisualClass::DirectColor,
                                       k888.red, k888.green, k888.blue, Colormap(256),
                                       Colormap(256), Colormap(256)),
               {0x05, 0x06, 0x07, 0x00}, 0, Compose(7, 255 - 6, 5 / 2)},
    DecodeCase{"pseudocolor_8_looks_up_the_colormap", Indexed(VisualClass::PseudoColor, 8, 8, false),
               {0x00, 200}, 1, Compose(200, 55, 100)},
    DecodeCase{"staticcolor_8", Indexed(VisualClass::StaticColor, 8, 8, true), {17}, 0,
               Compose(17, 238, 8)},
    DecodeCase{"grayscale_8", Indexed(VisualClass::GrayScale, 8, 8, false), {0}, 0, Compose(0, 255, 0)},
    DecodeCase{"staticgray_8", Indexed(VisualClass::StaticGray, 8, 8, false), {255}, 0,
               Compose(255, 0, 127)},
    DecodeCase{"depth4_msb_first_high_nibble", Indexed(VisualClass::StaticColor, 4, 4, true),
               {0x5A}, 0, Compose(5, 250, 2)},
    DecodeCase{"depth4_lsb_first_low_nibble", Indexed(VisualClass::StaticColor, 4, 4, false),
               {0x5A}, 0, Compose(10, 245, 5)},
    DecodeCase{"depth8_in_16_ignores_the_pad", Indexed(VisualClass::PseudoColor, 8, 16, false),
               {0x03, 0xFF}, 0, Compose(3, 252, 1)},
    DecodeCase{"beyond_a_short_colormap",
               PixelFormat::Indexed({8, 8, 32, false}, VisualClass::PseudoColor, Colormap(16)),
               {200}, 0, platform::kInvalidPixel},
    DecodeCase{"one_bit_per_pixel_is_not_read",
               PixelFormat::Indexed({1, 1, 32, false}, VisualClass::StaticGray, Colormap(2)),
               {0xFF}, 0, platform::kInvalidPixel},
    DecodeCase{"nothing_read", PixelFormat(), {1, 2, 3, 4}, 0, platform::kInvalidPixel}),
    testsupport::CaseName<DecodeCase>);
// clang-format on

TEST(PixelFormat, EveryPixelOf565ReadsAsTheServersEntries) {
    // Goes through all 65536 pixel values, where the table above only samples a few. The expected
    // colour is put together here from the ramps by shifts and masks, independently of Decode.
    const PixelFormat format = TrueColor(k565, 16, false);
    const std::vector<ServerColour> five = ServerRamp(5);
    const std::vector<ServerColour> six = ServerRamp(6);
    for (std::uint32_t pixel = 0; pixel <= 0xFFFF; ++pixel) {
        // Low byte first, to match the format's false msbFirst. Pixel 0x01A0 becomes A0 01.
        const std::vector<std::uint8_t> row{static_cast<std::uint8_t>(pixel),
                                            static_cast<std::uint8_t>(pixel >> 8)};
        // For pixel 0x01A0 the green index is (0x01A0 >> 5) & 63 = 13, whose entry 0x34D3 gives
        // 52; red and blue are 0.
        const ColorValue expected =
            Compose(five[pixel >> 11].red >> 8, six[(pixel >> 5) & 63].green >> 8,
                    five[pixel & 31].blue >> 8);
        // ASSERT stops at the first wrong pixel, where EXPECT could report thousands.
        ASSERT_EQ(format.Decode(row, 0), expected) << "pixel " << pixel;
    }
}

TEST(PixelFormat, RowsArePaddedToTheScanlinePad) {
    EXPECT_EQ((ImageLayout{24, 32, 32, false}.RowBytes(11)), 44);
    // Eleven pixels of 24 bits are 264 bits, rounded up to 288, the next multiple of 32, which is
    // 36 bytes.
    EXPECT_EQ((ImageLayout{24, 24, 32, false}.RowBytes(11)), 36);
    EXPECT_EQ((ImageLayout{16, 16, 32, false}.RowBytes(11)), 24);
    // With a pad of 8 bits nothing is added to 88 bits.
    EXPECT_EQ((ImageLayout{8, 8, 8, false}.RowBytes(11)), 11);
    // Pixels smaller than a byte are counted in bits before rounding: 44 bits become 64, so 8
    // bytes.
    EXPECT_EQ((ImageLayout{4, 4, 32, false}.RowBytes(11)), 8);
    EXPECT_EQ((ImageLayout{16, 16, 32, false}.RowBytes(1)), 4);
}

TEST(PixelFormat, QueryCoversEachChannelsIndices) {
    const std::vector<std::uint32_t> pixels =
        PixelFormat::DecomposedQuery(k565.red, k565.green, k565.blue);
    // The list holds the red indices, then green, then blue, each from 0 upwards and shifted to
    // its place in the pixel. The positions checked below depend on this order.
    ASSERT_EQ(pixels.size(), 32u + 64u + 32u);
    EXPECT_EQ(pixels[1], 1u << 11);
    EXPECT_EQ(pixels[31], 31u << 11);
    // Green starts after the 32 red entries, so this is green index 13.
    EXPECT_EQ(pixels[32 + 13], 13u << 5);
    EXPECT_EQ(pixels.back(), 31u);
    EXPECT_TRUE(PixelFormat::DecomposedQuery(0x0F0F, 0xF0, 0x1).empty());  // not one run of bits
}

// X clients can rewrite the entries of PseudoColor and GrayScale maps, so the colour of a pixel
// value may change there while the program runs. The entries of TrueColor and the two static
// classes are fixed.
TEST(PixelFormat, OnlyWritableColormapsAreDynamic) {
    EXPECT_FALSE(TrueColor(k888, 32, false).Dynamic());
    EXPECT_FALSE(Indexed(VisualClass::StaticColor, 8, 8, false).Dynamic());
    EXPECT_FALSE(Indexed(VisualClass::StaticGray, 8, 8, false).Dynamic());
    EXPECT_TRUE(Indexed(VisualClass::PseudoColor, 8, 8, false).Dynamic());
    EXPECT_TRUE(Indexed(VisualClass::GrayScale, 8, 8, false).Dynamic());
}

TEST(PixelFormat, StoreChangesWhatAPixelValueShows) {
    PixelFormat pseudo = Indexed(VisualClass::PseudoColor, 8, 8, false);
    pseudo.Store(42, {0x1000, 0x2000, 0x3000});
    // Only the top byte of each stored 16-bit component shows, so 0x1000 reads as 0x10.
    EXPECT_EQ(pseudo.ColourOfValue(42), Compose(0x10, 0x20, 0x30));
    // The neighbouring entry keeps its colormap value, which proves that Store touched one entry
    // only.
    EXPECT_EQ(pseudo.ColourOfValue(43), Compose(43, 212, 21));

    // An 8-bit ramp steps by 257, so index i has i as its top byte and an untouched cell reads as
    // its own index.
    PixelFormat direct =
        PixelFormat::Decomposed({24, 32, 32, false}, VisualClass::DirectColor, k888.red, k888.green,
                                k888.blue, ServerRamp(8), ServerRamp(8), ServerRamp(8));
    // The value splits into red index 5, green 6 and blue 7, so one call writes a cell in each of
    // three tables.
    direct.Store(0x050607, {0xAA00, 0xBB00, 0xCC00});
    // Each channel has its own cells: red index 5 now shows 0xAA wherever it occurs.
    EXPECT_EQ(direct.ColourOfValue(0x050607), Compose(0xAA, 0xBB, 0xCC));
    // Shares only red index 5 with the stored value; green and blue use index 0, which still reads
    // 0.
    EXPECT_EQ(direct.ColourOfValue(0x050000), Compose(0xAA, 0, 0));
    // Red index 6 was not stored and reads 6, although green index 6 was: the tables are separate.
    EXPECT_EQ(direct.ColourOfValue(0x060607), Compose(6, 0xBB, 0xCC));
}

// One table of the wrong size makes the whole format unreadable. Pixel value 0 fails too, though
// each of the three tables has an entry 0.
TEST(PixelFormat, MismatchedTablesReadNothing) {
    const PixelFormat format = PixelFormat::Decomposed(
        {16, 16, 32, false}, VisualClass::TrueColor, k565.red, k565.green, k565.blue, ServerRamp(5),
        ServerRamp(5), ServerRamp(5));  // green needs 64 entries
    EXPECT_FALSE(format.Readable());
    EXPECT_EQ(format.ColourOfValue(0), platform::kInvalidPixel);
}

}  // namespace
