#pragma once

// The latest known pixels of one output, in its own pixels as its buffer
// holds them (OutputPoint), built from screen captures. Where the compositor
// draws the pointer's cursor into the frame itself (a software cursor), every
// capture holds the cursor wherever it was; so each capture is merged except
// around the places the pointer was while it was taken, which keep what an
// earlier capture, taken while the pointer was elsewhere, showed. A pixel that
// no capture showed free of the cursor is unknown (kInvalidPixel).
//
// An output's pixels are the largest thing the program holds (130 MB for an
// 8K output), so they live in a mapping of their own, given back to the system
// the moment the image goes; and the first capture of an output becomes its
// image where it lies, so a drag holds each output's pixels once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "colour/colour_value.h"
#include "output_map.h"
#include "platform/pixel_area.h"
#include "shm_pixels.h"

namespace platform::wayland {

// Memory mapped with mmap, unmapped when dropped: malloc would keep a large
// block it reuses resident in its heap after it is freed.
class PixelMemory {
public:
    PixelMemory() = default;
    // `bytes` of fresh memory of its own; not Valid() when the system refuses.
    static PixelMemory Anonymous(std::size_t bytes);
    // Takes over a mapping that mmap made, such as a capture's shared memory.
    static PixelMemory Adopt(void* data, std::size_t bytes);
    ~PixelMemory();
    PixelMemory(PixelMemory&& other) noexcept;
    PixelMemory& operator=(PixelMemory&& other) noexcept;
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    [[nodiscard]] bool Valid() const { return data_ != nullptr; }
    [[nodiscard]] std::uint8_t* Data() const { return static_cast<std::uint8_t*>(data_); }
    [[nodiscard]] std::size_t Size() const { return bytes_; }

    // How many mappings every PixelMemory of the process holds now.
    [[nodiscard]] static long Live();

private:
    void Release();
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

class OutputImage {
public:
    // An image of width x height pixels with none known; an empty one (0 x 0)
    // when its memory cannot be had.
    OutputImage(int width, int height);

    // The first capture of an output as its image, decoded where it lies in
    // `memory`, which holds `frame`'s bytes; the pixels inside `keep` unknown.
    // Nothing, and `memory` left as it was, for a format with fewer than 4
    // bytes a pixel, whose colours would not fit: the caller then merges the
    // frame into a new image.
    [[nodiscard]] static std::optional<OutputImage> InPlace(PixelMemory&& memory,
                                                            const ShmImage& frame,
                                                            std::span<const OutputRect> keep);

    [[nodiscard]] int Width() const { return width_; }
    [[nodiscard]] int Height() const { return height_; }
    // Known pixels; 0 before any capture.
    [[nodiscard]] long Known() const;

    // The pixel at `at`; kInvalidPixel outside the image or where unknown.
    [[nodiscard]] colour::ColorValue At(OutputPoint at) const;
    // The kAreaSide x kAreaSide pixels around `at`, the image's own; the
    // result's centre is `label`, which the caller chooses (the root point
    // that was read).
    [[nodiscard]] PixelArea AreaAround(OutputPoint at, ScreenPoint label) const;
    // The same around the pixel `shown` as `output` shows it, this image being
    // its buffer: the area is as the layout shows it, turned or flipped back.
    [[nodiscard]] PixelArea AreaAround(const OutputGeometry& output, OutputPoint shown,
                                       ScreenPoint label) const;

    // Takes the pixels of `capture`, whose first pixel lies at `origin`, except
    // those inside `keep`, which stay as they were. Returns the pixels taken.
    long Merge(const ShmImage& capture, OutputPoint origin, const OutputRect& keep) {
        return MergeExcept(capture, origin, std::span<const OutputRect>(&keep, 1));
    }
    // The same, keeping whatever lies inside any of the rectangles `keep`.
    long MergeExcept(const ShmImage& capture, OutputPoint origin, std::span<const OutputRect> keep);

private:
    OutputImage(int width, int height, PixelMemory memory);
    [[nodiscard]] colour::ColorValue* Pixels() const {
        return reinterpret_cast<colour::ColorValue*>(memory_.Data());
    }
    // Forgets every pixel inside `keep`.
    void Forget(std::span<const OutputRect> keep);

    int width_ = 0;
    int height_ = 0;
    PixelMemory memory_;
};

}  // namespace platform::wayland
