// The still image of an output: captures merged except where the cursor may
// have been, unknown pixels, and the area around a pixel.
#include "platform/wayland/output_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::kAreaRadius;
using platform::kInvalidPixel;
using platform::ScreenPoint;
using platform::wayland::OutputImage;
using platform::wayland::OutputPoint;
using platform::wayland::OutputRect;
using platform::wayland::PixelMemory;
using platform::wayland::ShmImage;
namespace shm = platform::wayland::shm;

// A width x height XRGB8888 frame of one colour.
struct Frame {
    // A ColorValue holds red in its lowest byte, while XRGB8888 lies in memory as blue, green,
    // red, unused. So the bits from 16 up go out first: Compose(255, 0, 0) becomes the bytes 0, 0,
    // 255, 255.
    Frame(int w, int h, ColorValue colour) : width(w), height(h) {
        for (int i = 0; i < w * h; ++i) {
            bytes.push_back(static_cast<std::uint8_t>((colour >> 16) & 255));
            bytes.push_back(static_cast<std::uint8_t>((colour >> 8) & 255));
            bytes.push_back(static_cast<std::uint8_t>(colour & 255));
            bytes.push_back(0xFF);
        }
    }
    // Rows are packed at four bytes a pixel, top row first. The tests call this on a temporary
    // Frame inside the Merge call itself, which keeps the bytes alive until that call returns.
    [[nodiscard]] ShmImage Image() const {
        return {bytes, width, height, width * 4, shm::kXrgb8888, false};
    }
    int width;
    int height;
    std::vector<std::uint8_t> bytes;
};

const ColorValue kRed = Compose(255, 0, 0);
const ColorValue kBlue = Compose(0, 0, 255);

TEST(OutputImage, KnowsNothingBeforeACapture) {
    const OutputImage image(40, 30);
    EXPECT_EQ(image.Known(), 0);
    EXPECT_EQ(image.At({0, 0}), kInvalidPixel);
    EXPECT_EQ(image.At({39, 29}), kInvalidPixel);
}

TEST(OutputImage, AWholeCaptureLeavesWhereTheCursorWasUnknown) {
    OutputImage image(40, 30);
    const OutputRect cursor{10, 5, 8, 6};
    // Merge returns how many pixels it wrote: 1200 less the 48 under the cursor.
    EXPECT_EQ(image.Merge(Frame(40, 30, kRed).Image(), {0, 0}, cursor), 40 * 30 - 8 * 6);
    EXPECT_EQ(image.Known(), 40 * 30 - 8 * 6);
    // The rectangle covers x 10 to 17 and y 5 to 10, its right and bottom edges exclusive. These
    // points sit on either side of those edges, so an error of one pixel shows.
    EXPECT_EQ(image.At({9, 5}), kRed);
    EXPECT_EQ(image.At({10, 5}), kInvalidPixel);
    EXPECT_EQ(image.At({17, 10}), kInvalidPixel);
    EXPECT_EQ(image.At({18, 10}), kRed);
    EXPECT_EQ(image.At({17, 11}), kRed);
}

TEST(OutputImage, ALaterCaptureFillsWhatTheCursorHidAndKeepsWhereItIsNow) {
    OutputImage image(40, 30);
    image.Merge(Frame(40, 30, kRed).Image(), {0, 0}, {10, 5, 8, 6});
    // The pointer has moved right: the next frame shows the first place free
    // of it, and its new place keeps the older, cursor-free pixels.
    image.Merge(Frame(40, 30, kBlue).Image(), {0, 0}, {30, 5, 8, 6});
    // The first capture left x 10 to 17 unknown and the second skipped x 30 to 37, which the first
    // had already filled. Together they cover all 1200 pixels.
    EXPECT_EQ(image.Known(), 40 * 30);
    EXPECT_EQ(image.At({12, 7}), kBlue);
    EXPECT_EQ(image.At({31, 7}), kRed);
    EXPECT_EQ(image.At({29, 7}), kBlue);
}

// The cursor and our own magnifier each keep what lay under them: rectangles
// apart, overlapping, reaching past the frame, and empty ones.
TEST(OutputImage, EveryKeptRectangleKeepsItsPixels) {
    struct Case {
        const char* what;
        std::vector<OutputRect> keep;
        long kept;  // pixels left as they were
    };
    // Pixels under two rectangles count once: the overlapping pair shares x and y 8 to 11, so 184
    // are kept, not 200. Of the rectangles past the edges only the 5 x 5 corner inside the frame
    // counts.
    const Case cases[] = {
        {"none", {}, 0},
        {"two apart", {{2, 2, 4, 3}, {20, 10, 5, 5}}, 4 * 3 + 5 * 5},
        {"overlapping", {{2, 2, 10, 10}, {8, 8, 10, 10}}, 100 + 100 - 4 * 4},
        {"one inside another", {{2, 2, 10, 10}, {4, 4, 2, 2}}, 100},
        {"side by side on a row", {{0, 0, 5, 2}, {5, 0, 5, 2}}, 20},
        {"past the frame's edges", {{-5, -5, 10, 10}, {35, 25, 10, 10}}, 25 + 25},
        {"empty", {{3, 3, 0, 5}, {}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputImage image(40, 30);
        // Everything is red first, so a pixel the blue capture skips reads as red and not as
        // unknown.
        image.Merge(Frame(40, 30, kRed).Image(), {0, 0}, {});
        EXPECT_EQ(image.MergeExcept(Frame(40, 30, kBlue).Image(), {0, 0}, c.keep),
                  40 * 30 - c.kept);
        // Each pixel is checked against the rectangles one by one, and the red ones are counted so
        // that the table's own figure is tested too.
        long red = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool inside =
                    std::any_of(c.keep.begin(), c.keep.end(), [&](const OutputRect& r) {
                        return r.Contains(OutputPoint{x, y});
                    });
                ASSERT_EQ(image.At({x, y}), inside ? kRed : kBlue) << x << ", " << y;
                red += inside ? 1 : 0;
            }
        }
        EXPECT_EQ(red, c.kept);
    }
}

TEST(OutputImage, ARegionGoesWhereItsOriginSaysAndIsClippedToTheOutput) {
    OutputImage image(40, 30);
    // Placed at 36, 26, the 8 x 8 frame would reach 43, 33. Only columns 36 to 39 and rows 26 to
    // 29 exist, so 16 pixels are written.
    EXPECT_EQ(image.Merge(Frame(8, 8, kBlue).Image(), {36, 26}, {}), 4 * 4);
    EXPECT_EQ(image.At({36, 26}), kBlue);
    EXPECT_EQ(image.At({39, 29}), kBlue);
    EXPECT_EQ(image.At({35, 29}), kInvalidPixel);
    // An origin wholly past the right edge writes nothing and is reported as 0.
    EXPECT_EQ(image.Merge(Frame(8, 8, kBlue).Image(), {50, 0}, {}), 0);
}

TEST(OutputImage, TheAreaCentresOnThePixelAndIsInvalidPastTheEdge) {
    OutputImage image(40, 30);
    image.Merge(Frame(40, 30, kRed).Image(), {0, 0}, {});
    // A single blue pixel marks the centre, so an area shifted by even one pixel would show red
    // there.
    image.Merge(Frame(1, 1, kBlue).Image(), {2, 3}, {});
    // The first point picks the pixel in the image; the second is the root position, which the
    // area carries as its centre.
    const auto area = image.AreaAround({2, 3}, {700, 60});
    EXPECT_EQ(area.centre, (ScreenPoint{700, 60}));
    EXPECT_EQ(area.At(0, 0), kBlue);
    EXPECT_EQ(area.At(0, 0), image.At({2, 3}));
    EXPECT_EQ(area.At(1, 0), kRed);
    // Offsets count from 2, 3: -2, -3 is the image's first pixel, while -3 across or -4 up is one
    // step outside.
    EXPECT_EQ(area.At(-2, -3), kRed);
    EXPECT_EQ(area.At(-3, 0), kInvalidPixel);
    EXPECT_EQ(area.At(0, -4), kInvalidPixel);
    // Expecting red here needs the radius to stay within the image: from row 3 of 30 it may be at
    // most 26.
    EXPECT_EQ(area.At(kAreaRadius, kAreaRadius), kRed);
}

// The first capture becomes the image in its own memory: every format of 4
// bytes a pixel, a stride wider than the row, rows stored bottom first, and
// the cursor's place left unknown; formats of fewer bytes are left alone.
TEST(OutputImage, AFirstCaptureIsDecodedWhereItLies) {
    struct Case {
        const char* what;
        std::uint32_t format;
        int stride;
        bool yInverted;
    };
    const Case cases[] = {
        {"xrgb, packed", shm::kXrgb8888, 7 * 4, false},
        {"xrgb, wide stride", shm::kXrgb8888, 7 * 4 + 12, false},
        {"xbgr, bottom first", shm::kXbgr8888, 7 * 4, true},
        {"10 bits, wide stride, bottom first", shm::kXrgb2101010, 7 * 4 + 4, true},
    };
    constexpr int kWidth = 7;
    constexpr int kHeight = 5;
    // The largest components are 180 and 200, so none overflows a byte, and no two pixels share a
    // colour: a swapped row, column or channel shows.
    auto colourAt = [](int x, int y) { return Compose(x * 30, y * 50, 7); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t size = static_cast<std::size_t>(c.stride) * kHeight;
        PixelMemory memory = PixelMemory::Anonymous(size);
        ASSERT_TRUE(memory.Valid());
        for (int y = 0; y < kHeight; ++y) {
            // With rows stored bottom first, shown row 0 is written to stored row 4.
            const int stored = c.yInverted ? kHeight - 1 - y : y;
            for (int x = 0; x < kWidth; ++x) {
                const ColorValue v = colourAt(x, y);
                const std::uint32_t r = v & 255;
                const std::uint32_t g = (v >> 8) & 255;
                const std::uint32_t b = (v >> 16) & 255;
                std::uint32_t word = 0;
                if (c.format == shm::kXrgb8888) {
                    word = r << 16 | g << 8 | b;
                } else if (c.format == shm::kXbgr8888) {
                    word = b << 16 | g << 8 | r;
                } else {
                    // Eight bits widen to ten by repeating the top two at the bottom: 255 becomes
                    // 1023 and 180 becomes 722. Dropping the low two bits gives the original back,
                    // so the exact comparison below can hold.
                    word = (r << 2 | r >> 6) << 20 | (g << 2 | g >> 6) << 10 | (b << 2 | b >> 6);
                }
                std::uint8_t* p =
                    memory.Data() + static_cast<std::size_t>(stored * c.stride + x * 4);
                // The word is written lowest byte first, whatever the byte order of the machine
                // running the test.
                for (int i = 0; i < 4; ++i) {
                    p[i] = static_cast<std::uint8_t>(word >> (8 * i));
                }
            }
        }
        const ShmImage frame{
            {memory.Data(), size}, kWidth, kHeight, c.stride, c.format, c.yInverted};
        // The cursor is given in shown rows, counted from the top, even when the frame is stored
        // bottom first.
        const OutputRect cursor{2, 1, 3, 2};
        const long mappings = PixelMemory::Live();
        const auto image =
            OutputImage::InPlace(std::move(memory), frame, std::span<const OutputRect>(&cursor, 1));
        ASSERT_TRUE(image.has_value());
        // Looking at the moved-from object is deliberate: on success the mapping must have left
        // it.
        EXPECT_FALSE(memory.Valid());
        EXPECT_EQ(PixelMemory::Live(), mappings);  // the same mapping, now the image's
        EXPECT_EQ(image->Known(), kWidth * kHeight - 3 * 2);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                EXPECT_EQ(image->At({x, y}),
                          cursor.Contains(OutputPoint{x, y}) ? kInvalidPixel : colourAt(x, y))
                    << x << ", " << y;
            }
        }
    }
    // Three bytes a pixel do not fit four: the memory stays with the caller.
    PixelMemory memory = PixelMemory::Anonymous(6 * 4 * 3);
    const ShmImage packed{{memory.Data(), memory.Size()}, 6, 4, 6 * 3, shm::kRgb888, false};
    // std::move only offers the memory. A refused format must not take it, so the caller's object
    // still holds the mapping afterwards.
    EXPECT_FALSE(OutputImage::InPlace(std::move(memory), packed, {}).has_value());
    EXPECT_TRUE(memory.Valid());
}

// Each image holds one mapping of its own, given back when it goes.
TEST(OutputImage, GivesItsMemoryBackWhenItGoes) {
    // Counts are compared with this starting value, so mappings alive elsewhere in the process do
    // not matter.
    const long before = PixelMemory::Live();
    {
        const OutputImage image(400, 300);
        EXPECT_EQ(PixelMemory::Live(), before + 1);
        // The temporary is moved into the optional and then destroyed. The count rises by just one
        // only if the move hands the mapping over without copying or releasing it.
        std::optional<OutputImage> moved(OutputImage(20, 20));
        EXPECT_EQ(PixelMemory::Live(), before + 2);
        moved.reset();
        EXPECT_EQ(PixelMemory::Live(), before + 1);
    }
    EXPECT_EQ(PixelMemory::Live(), before);
}

}  // namespace
