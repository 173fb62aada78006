/*
 * Carries one screen capture through the wlr-screencopy protocol, using shared memory the
 * compositor writes into. Constructing a frame sends the request; the compositor's events then
 * arrive through static callbacks that record the offer, flags and time, and call the handler. The
 * handler answers an offer with Copy(), and only after the ready event do the pixels seen through
 * Image() belong to the frame. The frame owns its buffer until TakeBuffer() moves it out.
 */
#include "screencopy_frame.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <utility>

#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace platform::wayland {

std::unique_ptr<ShmBuffer> ShmBuffer::Make(wl_shm* shm, std::uint32_t format, int width, int height,
                                           int stride) {
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // wl_shm_pool.create takes the size as a signed 32-bit number.
    if (shm == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    auto made = std::make_unique<ShmBuffer>();
    made->format = format;
    made->width = width;
    made->height = height;
    made->stride = stride;
    const int fd = memfd_create("tintovo-capture", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // A new memfd has length zero, and touching mapped pages beyond its end would raise SIGBUS, so
    // it is sized before it is mapped.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return nullptr;
    }
    made->memory =
        PixelMemory::Adopt(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), size);
    // Returning here destroys the half-made object, whose wl_buffer is still null and so is
    // skipped by the destructor.
    if (!made->memory.Valid()) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    made->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The pool can go at once: the protocol keeps its memory alive for as long as a buffer made
    // from it exists.
    wl_shm_pool_destroy(pool);
    close(fd);  // the compositor holds its own copy of the descriptor now
    return made;
}

ShmBuffer::~ShmBuffer() {
    if (buffer != nullptr) {
        wl_buffer_destroy(buffer);
    }
}

// The protocol's C callbacks, each passing its event on to the frame.
struct ScreencopyFrame::Listeners {
    static void Buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format,
                       std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* frame = static_cast<ScreencopyFrame*>(data);
        // Only the first offer is kept; a later buffer event for the same frame does not replace
        // it.
        if (!frame->offer_.made) {
            frame->offer_ = {true, format, static_cast<int>(width), static_cast<int>(height),
                             static_cast<int>(stride)};
        }
        // Before version 3 no buffer_done follows: this is the only offer.
        if (zwlr_screencopy_frame_v1_get_version(frame->frame_) < 3) {
            // The handler may destroy this frame during the call, as a failed capture does, so
            // nothing here may touch it afterwards. The same holds for the other handler calls.
            frame->handler_.BufferOffered(*frame);
        }
    }
    static void Flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<ScreencopyFrame*>(data)->yInverted_ =
            (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    }
    static void Ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secondsHigh,
                      std::uint32_t secondsLow, std::uint32_t nanoseconds) {
        auto* frame = static_cast<ScreencopyFrame*>(data);
        const std::uint64_t seconds = std::uint64_t{secondsHigh} << 32 | secondsLow;
        // Seconds below 2^32 times 10^9 stay under about 4.3 * 10^18, which fits a signed 64-bit
        // number. A time outside these limits leaves presented_ empty, and the cursor search then
        // falls back to every place seen. Seconds 5 and nanoseconds 250 give 5,000,000,250.
        if (nanoseconds < 1'000'000'000 && seconds < (std::uint64_t{1} << 32)) {
            frame->presented_ =
                static_cast<std::int64_t>(seconds) * 1'000'000'000 + std::int64_t{nanoseconds};
        }
        frame->handler_.Ready(*frame);
    }
    static void Failed(void* data, zwlr_screencopy_frame_v1*) {
        auto* frame = static_cast<ScreencopyFrame*>(data);
        frame->handler_.Failed(*frame);
    }
    static void Damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                       std::uint32_t, std::uint32_t) {}
    static void Dmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                       std::uint32_t) {}
    static void BufferDone(void* data, zwlr_screencopy_frame_v1*) {
        auto* frame = static_cast<ScreencopyFrame*>(data);
        frame->handler_.BufferOffered(*frame);
    }
    // The entries stand in the protocol's event order. The unused events still need their empty
    // functions, because libwayland aborts on a null listener entry.
    static constexpr zwlr_screencopy_frame_v1_listener kFrame = {Buffer, Flags,  Ready,     Failed,
                                                                 Damage, Dmabuf, BufferDone};
};

ScreencopyFrame::ScreencopyFrame(zwlr_screencopy_manager_v1* manager, wl_output* output,
                                 const std::optional<ScreenRect>& region, Handler& handler)
    : handler_(handler) {
    if (region) {
        frame_ = zwlr_screencopy_manager_v1_capture_output_region(
            manager, 0, output, region->x, region->y, region->width, region->height);
    } else {
        frame_ = zwlr_screencopy_manager_v1_capture_output(manager, 0, output);
    }
    // libwayland keeps this address for the callbacks, so the frame must stay where it was
    // constructed until it is destroyed.
    zwlr_screencopy_frame_v1_add_listener(frame_, &Listeners::kFrame, this);
}

ScreencopyFrame::~ScreencopyFrame() {
    if (frame_ != nullptr) {
        // Runs before the members are destroyed, so the copy request's proxy goes before the
        // wl_buffer it may be using.
        zwlr_screencopy_frame_v1_destroy(frame_);
    }
}

// A row of 100 pixels at 4 bytes each needs a stride of at least 400; a longer, padded one passes
// too. The product is taken in 64 bits so that a large width cannot overflow, and sizes that
// turned negative when the event was stored fail here.
bool ScreencopyFrame::OfferFits() const {
    return offer_.made && BytesPerPixel(offer_.format) != 0 && offer_.width > 0 &&
           offer_.height > 0 &&
           std::int64_t{offer_.stride} >= std::int64_t{offer_.width} * BytesPerPixel(offer_.format);
}

// The buffer must not be null. It is stored before the request is sent, so it lives on while the
// compositor writes into it. Waiting for damage needs protocol version 2, which the caller checks.
void ScreencopyFrame::Copy(std::unique_ptr<ShmBuffer> buffer, bool atNextDamage) {
    buffer_ = std::move(buffer);
    if (atNextDamage) {
        zwlr_screencopy_frame_v1_copy_with_damage(frame_, buffer_->buffer);
    } else {
        zwlr_screencopy_frame_v1_copy(frame_, buffer_->buffer);
    }
}

// A view, not a copy: it is usable only while the buffer's mapping lives, and must not be asked
// for before Copy() or after TakeBuffer(), when buffer_ is null.
ShmImage ScreencopyFrame::Image() const {
    return {{buffer_->memory.Data(), buffer_->memory.Size()},
            offer_.width,
            offer_.height,
            offer_.stride,
            offer_.format,
            yInverted_};
}

}  // namespace platform::wayland
