// What KWin's raw area images read as: the physical pixel under a root pixel's centre at
// each scale, the area around it, pixels off the outputs and under our own windows, and
// layouts that do not fit their bytes; and the scale KWin gives XWayland's root, from kwinrc.
#include "platform/kwin/area_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kwin/xwayland_scale.h"

namespace {

using platform::kInvalidPixel;
using platform::ScreenPoint;
using platform::ScreenRect;
using platform::kwin::AreaImage;
using platform::kwin::ImageLayout;

// A raw image of width x height physical pixels whose pixel (x, y) is the colour
// (x, y, 7) opaque, except where `clear` says; rows padded to `stride` bytes.
std::vector<std::uint8_t> Raw(int width, int height, int stride, bool clearRightHalf = false) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool clear = clearRightHalf && x >= width / 2;
            const std::uint32_t argb =
                clear ? 0u : 0xFF000000u | (static_cast<std::uint32_t>(x) << 16) | (y << 8) | 7u;
            std::memcpy(bytes.data() + y * stride + x * 4, &argb, 4);
        }
    }
    return bytes;
}

TEST(KWinAreaImage, ReadsThePhysicalPixelUnderEachRootPixelsCentre) {
    struct Case {
        int scale;
        ScreenPoint at;
        int wantX;  // the physical column and row read
        int wantY;
    };
    const ScreenRect rect{100, 200, 33, 33};
    for (const Case& c :
         {Case{1, {100, 200}, 0, 0}, Case{1, {116, 216}, 16, 16}, Case{2, {100, 200}, 1, 1},
          Case{2, {116, 210}, 33, 21}, Case{3, {132, 232}, 97, 97}}) {
        const int side = 33 * c.scale;
        const ImageLayout layout{static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side),
                                 static_cast<std::uint32_t>(side * 4),
                                 platform::kwin::kFormatArgb32Premultiplied};
        const auto image = AreaImage::FromRaw(rect, layout, Raw(side, side, side * 4));
        ASSERT_TRUE(image) << "scale " << c.scale;
        const auto area = image->AreaAt(c.at);
        ASSERT_TRUE(area) << "scale " << c.scale;
        EXPECT_EQ(area->At(0, 0), colour::Compose(c.wantX, c.wantY, 7)) << "scale " << c.scale;
        EXPECT_EQ(area->centre, c.at);
        // The area's cells are the neighbouring physical pixels, or none past the edge.
        if (c.wantX + 1 < side) {
            EXPECT_EQ(area->At(1, 0), colour::Compose(c.wantX + 1, c.wantY, 7));
        } else {
            EXPECT_EQ(area->At(1, 0), kInvalidPixel);
        }
        if (c.wantX >= 5) {
            EXPECT_EQ(area->At(-5, 0), colour::Compose(c.wantX - 5, c.wantY, 7));
        } else {
            EXPECT_EQ(area->At(-5, 0), kInvalidPixel);
        }
    }
}

TEST(KWinAreaImage, GivesNothingOutsideItsRectangle) {
    const ImageLayout layout{4, 4, 16, platform::kwin::kFormatArgb32};
    const auto image = AreaImage::FromRaw({10, 10, 4, 4}, layout, Raw(4, 4, 16));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->AreaAt({9, 10}));
    EXPECT_FALSE(image->AreaAt({14, 10}));
    EXPECT_TRUE(image->AreaAt({13, 13}));
}

TEST(KWinAreaImage, PixelsOffTheOutputsAndUnderOurWindowsAreNotRead) {
    const ImageLayout layout{8, 8, 40, platform::kwin::kFormatArgb32Premultiplied};
    auto image = AreaImage::FromRaw({0, 0, 8, 8}, layout, Raw(8, 8, 40, true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->AreaAt({3, 3})->At(0, 0), colour::Compose(3, 3, 7));
    EXPECT_EQ(image->AreaAt({4, 3})->At(0, 0), kInvalidPixel);  // clear: off the outputs
    EXPECT_EQ(image->AreaAt({3, 3})->At(1, 0), kInvalidPixel);
    image->excluded = {{0, 0, 2, 2}, {6, 6, 2, 2}};
    EXPECT_EQ(image->AreaAt({1, 1})->At(0, 0), kInvalidPixel);
    EXPECT_EQ(image->AreaAt({2, 2})->At(0, 0), colour::Compose(2, 2, 7));
    EXPECT_EQ(image->AreaAt({2, 2})->At(-1, -1), kInvalidPixel);
}

TEST(KWinAreaImage, RgbWithoutAlphaIsOpaque) {
    std::vector<std::uint8_t> bytes(4, 0);
    const std::uint32_t rgb = 0x00123456;  // QImage::Format_RGB32 leaves the top byte unset
    std::memcpy(bytes.data(), &rgb, 4);
    const auto image =
        AreaImage::FromRaw({0, 0, 1, 1}, {1, 1, 4, platform::kwin::kFormatRgb32}, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->AreaAt({0, 0})->At(0, 0), colour::Compose(0x12, 0x34, 0x56));
}

TEST(KWinAreaImage, RefusesLayoutsThatDoNotFitTheirBytes) {
    const std::vector<std::uint8_t> bytes = Raw(4, 4, 16);
    const ScreenRect rect{0, 0, 4, 4};
    for (const ImageLayout& layout :
         {ImageLayout{4, 4, 16, 13}, ImageLayout{4, 4, 12, platform::kwin::kFormatArgb32},
          ImageLayout{4, 5, 16, platform::kwin::kFormatArgb32},
          ImageLayout{0, 4, 16, platform::kwin::kFormatArgb32},
          ImageLayout{5000, 1, 20000, platform::kwin::kFormatArgb32}}) {
        EXPECT_FALSE(AreaImage::FromRaw(rect, layout, bytes))
            << layout.width << " x " << layout.height << " stride " << layout.stride << " format "
            << layout.format;
    }
    EXPECT_FALSE(
        AreaImage::FromRaw({0, 0, 0, 4}, {4, 4, 16, platform::kwin::kFormatArgb32}, bytes));
}

}  // namespace

namespace {

TEST(KWinXwaylandScale, ReadFromTheXwaylandGroupOfKwinrc) {
    using platform::kwin::XwaylandScaleIn;
    struct Case {
        const char* text;
        double scale;
    };
    for (const Case& c : {
             Case{"", 1}, Case{"[Xwayland]\nScale=2\n", 2},
             Case{"[Compositing]\nScale=3\n[Xwayland]\nScale=1.5\n", 1.5},
             Case{"[Xwayland]\r\nScale = 2\r\n", 2},    // written on another system
             Case{"[Xwayland][$i]\nScale[$i]=2\n", 2},  // locked by the administrator
             Case{"[Xwayland]\nScale=2\n[Other]\nScale=3\n", 2}, Case{"[Xwayland]\nScale=two\n", 1},
             Case{"[Xwayland]\nScale=0\n", 1}, Case{"[Xwayland]\nScale=-2\n", 1},
             Case{"[XwaylandMore]\nScale=2\n", 1}, Case{"Scale=2\n", 1},  // outside any group
         }) {
        EXPECT_DOUBLE_EQ(XwaylandScaleIn(c.text, 1), c.scale) << c.text;
    }
    // A file that does not say keeps what a more general one said.
    EXPECT_DOUBLE_EQ(XwaylandScaleIn("[General]\n", 2), 2);
}

}  // namespace
