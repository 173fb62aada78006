#pragma once

// One frame asked of wlr-screencopy, from the request to ready or failed: the
// shared-memory buffer the compositor copies into, made to the size and format
// it offers (or an earlier frame's, when that fits), and the frame's events.
// What the frame is for, and what becomes of its pixels, is its handler's.

#include <cstdint>
#include <memory>
#include <optional>

#include "output_image.h"
#include "platform/pixel_area.h"
#include "shm_pixels.h"

struct wl_buffer;
struct wl_output;
struct wl_shm;
struct zwlr_screencopy_frame_v1;
struct zwlr_screencopy_manager_v1;

namespace platform::wayland {

// A shared-memory buffer for one frame. The wl_buffer goes with it; its
// mapping too, unless the frame's pixels are kept as an output's image.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    PixelMemory memory;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;

    [[nodiscard]] bool Fits(std::uint32_t f, int w, int h, int s) const {
        return format == f && width == w && height == h && stride == s;
    }

    // Null where the size cannot be shared or the memory cannot be had.
    [[nodiscard]] static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, std::uint32_t format,
                                                         int width, int height, int stride);

    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer();
};

class ScreencopyFrame {
public:
    // Told from inside the connection's dispatch.
    class Handler {
    public:
        virtual ~Handler() = default;
        // The compositor has said what buffer it copies into (Offer()): give
        // it one with Copy(), or drop the frame.
        virtual void BufferOffered(ScreencopyFrame& frame) = 0;
        // The buffer holds the frame.
        virtual void Ready(ScreencopyFrame& frame) = 0;
        virtual void Failed(ScreencopyFrame& frame) = 0;
    };

    // The shared-memory buffer the compositor offered.
    struct Offer {
        bool made = false;
        std::uint32_t format = 0;
        int width = 0;
        int height = 0;
        int stride = 0;
    };

    // Asks for a frame of `output`, or of `region` of it in its logical pixels,
    // counted from its top-left (CaptureRegion); the frame comes back in the
    // output's own pixels.
    // The cursor is left out where the compositor can (overlay_cursor 0); a
    // cursor drawn in software is in the frame all the same.
    ScreencopyFrame(zwlr_screencopy_manager_v1* manager, wl_output* output,
                    const std::optional<ScreenRect>& region, Handler& handler);
    ~ScreencopyFrame();
    ScreencopyFrame(const ScreencopyFrame&) = delete;
    ScreencopyFrame& operator=(const ScreencopyFrame&) = delete;

    [[nodiscard]] const Offer& Offered() const { return offer_; }
    // Whether a buffer of ours can hold what was offered.
    [[nodiscard]] bool OfferFits() const;
    // Copies into `buffer`, at once or, with `atNextDamage`, once something
    // changes on the output.
    void Copy(std::unique_ptr<ShmBuffer> buffer, bool atNextDamage);

    // When the frame was shown (CLOCK_MONOTONIC), from its ready event.
    [[nodiscard]] std::optional<std::int64_t> Presented() const { return presented_; }
    // The buffer given to Copy(), and what it holds once ready.
    [[nodiscard]] ShmBuffer* Buffer() const { return buffer_.get(); }
    [[nodiscard]] std::unique_ptr<ShmBuffer> TakeBuffer() { return std::move(buffer_); }
    [[nodiscard]] ShmImage Image() const;

private:
    struct Listeners;
    friend struct Listeners;

    Handler& handler_;
    zwlr_screencopy_frame_v1* frame_ = nullptr;
    Offer offer_;
    bool yInverted_ = false;
    std::optional<std::int64_t> presented_;
    std::unique_ptr<ShmBuffer> buffer_;
};

}  // namespace platform::wayland
