/*
 * Keeps the pixels of one output in a mapping with a single owner and answers reads from it. An
 * image starts either blank, with each pixel unknown, or as the first capture decoded inside the
 * capture's own memory. Later captures are merged row by row, and the columns under the kept
 * rectangles are left as they were. Readers go through a bounds check that yields kInvalidPixel
 * off the image, so an image without memory, 0 x 0, can be asked for a pixel like one that has it.
 */
#include "output_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace platform::wayland {

namespace {

// Goes up in Adopt and down in Release, nowhere else. A move hands the pointer over without
// touching it, so one mapping counts once however often its owner changes.
std::atomic<long> gLiveMappings{0};

}  // namespace

PixelMemory PixelMemory::Anonymous(std::size_t bytes) {
    // mmap refuses a length of zero, so an empty request ends here without a system call.
    if (bytes == 0) {
        return {};
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? PixelMemory{} : Adopt(data, bytes);
}

PixelMemory PixelMemory::Adopt(void* data, std::size_t bytes) {
    PixelMemory memory;
    // mmap reports failure as MAP_FAILED, which is not null, so both values are turned away. A
    // PixelMemory with a pointer therefore has a size above zero, which munmap needs later.
    if (data != nullptr && data != MAP_FAILED && bytes > 0) {
        memory.data_ = data;
        memory.bytes_ = bytes;
        ++gLiveMappings;
    }
    return memory;
}

PixelMemory::~PixelMemory() { Release(); }

PixelMemory::PixelMemory(PixelMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PixelMemory& PixelMemory::operator=(PixelMemory&& other) noexcept {
    // Without this test, assigning an object to itself would unmap the very pages it is about to
    // keep.
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void PixelMemory::Release() {
    if (data_ != nullptr) {
        munmap(data_, bytes_);
        data_ = nullptr;
        bytes_ = 0;
        --gLiveMappings;
    }
}

long PixelMemory::Live() { return gLiveMappings.load(); }

OutputImage::OutputImage(int width, int height) {
    // Each side is widened before the multiplication, so the product is not limited to the range
    // of int. A negative side counts as 0 and leads to the empty image.
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) *
                              static_cast<std::size_t>(std::max(height, 0));
    PixelMemory memory = PixelMemory::Anonymous(count * sizeof(colour::ColorValue));
    // The size is set only once the memory is there, so a refused mapping leaves 0 x 0 and no
    // index can reach a null pointer.
    if (memory.Valid()) {
        width_ = width;
        height_ = height;
        memory_ = std::move(memory);
        std::fill_n(Pixels(), count, kInvalidPixel);
    }
}

OutputImage::OutputImage(int width, int height, PixelMemory memory)
    : width_(width), height_(height), memory_(std::move(memory)) {}

std::optional<OutputImage> OutputImage::InPlace(PixelMemory&& memory, const ShmImage& frame,
                                                std::span<const OutputRect> keep) {
    constexpr int kPixelBytes = sizeof(colour::ColorValue);
    // Decoding in place needs the frame to start exactly where the mapping does and to end within
    // it. These tests come before anything is moved or written, so a refusal leaves the caller's
    // memory intact.
    if (!frame.Valid() || BytesPerPixel(frame.format) != kPixelBytes ||
        frame.bytes.data() != memory.Data() || frame.bytes.size() > memory.Size()) {
        return std::nullopt;
    }
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    const auto stride = static_cast<std::size_t>(frame.stride);
    auto* pixels = reinterpret_cast<colour::ColorValue*>(memory.Data());
    // Row by row in the order stored: a pixel's colour lands at or before its
    // own bytes, and after every byte still to be read.
    for (std::size_t y = 0; y < height; ++y) {
        // Rows are read at the capture's stride but written tightly packed. With a width of 100
        // and a stride of 448 bytes, row 1 is read from byte 448 and written from byte 400.
        DecodeRow(frame.format, memory.Data() + y * stride, frame.width, pixels + y * width);
    }
    if (frame.yInverted) {
        // Swapping up to half the height turns the image over once; going on to the full height
        // would turn it back. With 5 rows, 0 trades with 4 and 1 with 3, while row 2 stays.
        for (std::size_t y = 0; y < height / 2; ++y) {
            std::swap_ranges(pixels + y * width, pixels + (y + 1) * width,
                             pixels + (height - 1 - y) * width);
        }
    }
    OutputImage image(frame.width, frame.height, std::move(memory));
    // Has to follow the flip, because `keep` is given in the image's final row order.
    image.Forget(keep);
    return image;
}

long OutputImage::Known() const {
    const colour::ColorValue* pixels = Pixels();
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    return static_cast<long>(std::count_if(
        pixels, pixels + count, [](colour::ColorValue v) { return v != kInvalidPixel; }));
}

colour::ColorValue OutputImage::At(OutputPoint at) const {
    if (at.x < 0 || at.y < 0 || at.x >= width_ || at.y >= height_) {
        return kInvalidPixel;
    }
    return Pixels()[static_cast<std::size_t>(at.y) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(at.x)];
}

PixelArea OutputImage::AreaAround(OutputPoint at, ScreenPoint label) const {
    PixelArea area = PixelArea::Unread(label);
    for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
        for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
            area.Set(dx, dy, At({at.x + dx, at.y + dy}));
        }
    }
    return area;
}

PixelArea OutputImage::AreaAround(const OutputGeometry& output, OutputPoint shown,
                                  ScreenPoint label) const {
    PixelArea area = PixelArea::Unread(label);
    const OutputRect onOutput{0, 0, output.ShownWidth(), output.ShownHeight()};
    for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
        for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
            const OutputPoint there{shown.x + dx, shown.y + dy};
            // Tested in the shown orientation, before the turn; neighbours off the output stay as
            // Unread left them. Turning each neighbour separately is what brings the area out in
            // the layout's orientation.
            if (onOutput.Contains(there)) {
                area.Set(dx, dy, At(ToBuffer(output, there)));
            }
        }
    }
    return area;
}

void OutputImage::Forget(std::span<const OutputRect> keep) {
    for (const OutputRect& r : keep) {
        // Clipping keeps the fill inside the mapping when a rectangle hangs over an edge.
        const OutputRect part = r.Intersection({0, 0, width_, height_});
        for (int y = part.y; y < part.Bottom(); ++y) {
            std::fill_n(Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                            static_cast<std::size_t>(part.x),
                        part.width, kInvalidPixel);
        }
    }
}

long OutputImage::MergeExcept(const ShmImage& capture, OutputPoint origin,
                              std::span<const OutputRect> keep) {
    if (!capture.Valid()) {
        return 0;
    }
    const OutputRect target =
        OutputRect{origin.x, origin.y, capture.width, capture.height}.Intersection(
            {0, 0, width_, height_});
    if (target.Empty()) {
        return 0;
    }
    const int perPixel = BytesPerPixel(capture.format);
    long taken = 0;
    std::vector<std::pair<int, int>> kept;  // the columns each rectangle keeps in one row
    kept.reserve(keep.size());
    for (int y = target.y; y < target.Bottom(); ++y) {
        const std::uint8_t* source = capture.Row(y - origin.y);
        colour::ColorValue* line =
            Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        // Takes image columns and subtracts the origin to find the capture's. With an origin of
        // -10 and 4 bytes a pixel, image column 0 is read from byte 40 of the row.
        auto take = [&](int from, int to) {
            if (to > from) {
                DecodeRow(capture.format,
                          source + static_cast<std::size_t>((from - origin.x) * perPixel),
                          to - from, line + from);
                taken += to - from;
            }
        };
        kept.clear();
        for (const OutputRect& r : keep) {
            if (!r.Empty() && y >= r.y && y < r.Bottom()) {
                // A rectangle wholly beside the target shrinks to zero width at its edge and so
                // keeps nothing.
                kept.emplace_back(std::clamp(r.x, target.x, target.Right()),
                                  std::clamp(r.Right(), target.x, target.Right()));
            }
        }
        std::sort(kept.begin(), kept.end());
        // What lies between the kept parts of this row is taken.
        int from = target.x;
        for (const auto& [keepFrom, keepTo] : kept) {
            take(from, keepFrom);
            // The maximum matters when rectangles overlap. For a target of 0 to 100 with (10, 50)
            // and (20, 30) kept, columns 0 to 10 are taken, the backward range 50 to 20 is
            // skipped, and 50 to 100 follow: 60 pixels.
            from = std::max(from, keepTo);
        }
        take(from, target.Right());
    }
    return taken;
}
}  // namespace platform::wayland
