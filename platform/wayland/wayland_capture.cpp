#include "wayland_capture.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>

#include "output_image.h"
#include "output_watch.h"
#include "pointer_trail.h"
#include "screencopy_frame.h"
#include "shm_pixels.h"

namespace platform {

using wayland::OutputGeometry;
using wayland::OutputPoint;
using wayland::OutputRect;

namespace {

// A capture that keeps failing (an output the compositor cannot read) is not
// asked for again during the same drag.
constexpr int kMaxFailures = 3;
// A whole output's capture takes a frame or two; one that has not come back
// by then (the first after a mode change may never come) is asked again, after
// twice as long each time.
constexpr std::int64_t kWholeCaptureRetry = 300'000'000;
// The pointer samples kept for one capture; a region waiting long for a change
// on the screen forgets its oldest and falls back to every place seen.
constexpr std::size_t kTrailLength = 2048;

// The clock wlroots presents frames by.
std::int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened to 64 bits before the multiplication, so the product cannot overflow
    // a 32-bit time type: 12 s and 5 ns give 12,000,000,005.
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The output's pixels around the pointer that a frame may hold in doubt: up
// to a cursor's size past the cursor's own reach, as shown.
OutputRect DoubtPatch(const OutputGeometry& geometry, ScreenPoint pointer,
                      const OutputRect& frame) {
    const int reach = 2 * wayland::kCursorReach;
    return wayland::PhysicalCover(
               geometry, {pointer.x - reach, pointer.y - reach, 2 * reach + 1, 2 * reach + 1})
        .Intersection(frame);
}

// A copy of some of a frame's rows, top first, at `origin` in the frame.
struct FramePatch {
    OutputPoint origin;
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;
    std::vector<std::uint8_t> bytes;

    [[nodiscard]] wayland::ShmImage Image() const {
        return {bytes, width, height, width * wayland::BytesPerPixel(format), format, false};
    }
};

[[nodiscard]] FramePatch CopyPatch(const wayland::ShmImage& frame, const OutputRect& patch) {
    FramePatch copy{{patch.x, patch.y}, patch.width, patch.height, frame.format, {}};
    const auto pixelBytes = static_cast<std::size_t>(wayland::BytesPerPixel(frame.format));
    const auto rowBytes = static_cast<std::size_t>(patch.width) * pixelBytes;
    copy.bytes.resize(rowBytes * static_cast<std::size_t>(patch.height));
    for (int y = 0; y < patch.height; ++y) {
        std::memcpy(copy.bytes.data() + rowBytes * static_cast<std::size_t>(y),
                    frame.Row(patch.y + y) + static_cast<std::size_t>(patch.x) * pixelBytes,
                    rowBytes);
    }
    return copy;
}

}  // namespace

// One frame asked for during a drag, with what tells where the cursor and our
// windows may show in it, from the request until it is merged or fails.
struct WaylandCapture::Capture final : wayland::ScreencopyFrame::Handler {
    WaylandCapture* owner = nullptr;
    std::uint32_t outputName = 0;
    std::optional<ScreenRect> region;          // in the output's logical pixels; none: all of it
    OutputGeometry geometry;                   // the output as it was when asked
    std::deque<wayland::PointerSample> trail;  // the pointer since just before the request
    ScreenRect pointerSpan;                    // every place in it, and any forgotten
    std::vector<ScreenRect> ownWindows;        // each place of our floating windows meanwhile
    std::int64_t requested = 0;                // when it was asked for
    std::optional<ScreenRect> cursorShape;     // the cursor's shape when it was asked for
    bool forced = false;                       // copied without waiting for damage
    bool ready = false;                        // filled, waiting for the next read to merge it
    std::optional<wayland::ScreencopyFrame> frame;

    // Where the frame lies among the output's own pixels as shown: the frame
    // itself is the buffer's, turned a quarter on a turned output.
    [[nodiscard]] OutputRect Shown() const {
        const OutputPoint origin =
            region ? wayland::RegionOrigin(geometry, *region) : OutputPoint{};
        const wayland::ScreencopyFrame::Offer& offer = frame->Offered();
        return geometry.Turned() ? OutputRect{origin.x, origin.y, offer.height, offer.width}
                                 : OutputRect{origin.x, origin.y, offer.width, offer.height};
    }

    void BufferOffered(wayland::ScreencopyFrame&) override { owner->BufferOffered(*this); }
    void Ready(wayland::ScreencopyFrame&) override { owner->CaptureReady(*this); }
    void Failed(wayland::ScreencopyFrame&) override { owner->CaptureFailed(*this); }
};

// An output as a drag reads it: followed by its watch, with its image so far.
struct WaylandCapture::Output {
    std::uint32_t name = 0;
    wayland::OutputWatch watch;
    std::optional<wayland::OutputImage> image;
    std::unique_ptr<Capture> capture;
    // The last capture's buffer, for the next of the same size: the compositor
    // and we then write and read pages already mapped.
    std::unique_ptr<wayland::ShmBuffer> spare;
    int failures = 0;
    int wholeRetries = 0;  // whole captures given up on during this drag
    // The last frame left out more than the cursor at rest covers (the pointer
    // moved while it was composed): the next is copied at once, for a pointer
    // now at rest brings no change on the screen.
    bool copyNextAtOnce = false;

    Output(WaylandCapture& owner, std::uint32_t globalName, wl_output* output,
           std::uint32_t version)
        : name(globalName),
          watch(output, version, [this, &owner] { owner.OutputChanged(*this); }) {}
    [[nodiscard]] const OutputGeometry& Current() const { return watch.Geometry(); }
};

// The pixels around a resting pointer from a frame that may have caught the
// cursor there on its way in, kept in the frame's own format until a frame
// composed with the cursor resting there tells whether they are free of it.
struct WaylandCapture::Doubt {
    std::uint32_t outputName = 0;
    ScreenPoint pointer;  // where the pointer rests, in layout pixels
    OutputRect patch;     // the output's pixels kept
    std::uint32_t format = 0;
    std::vector<std::uint8_t> bytes;            // the patch's rows, top first
    std::vector<wayland::OutputRect> ownCover;  // where our floating windows may show in it

    [[nodiscard]] wayland::ShmImage Image() const {
        return {bytes,  patch.width, patch.height, patch.width * wayland::BytesPerPixel(format),
                format, false};
    }
};

WaylandCapture::WaylandCapture(QObject* parent)
    : QObject(parent), connection_(qgetenv("WAYLAND_DISPLAY"), *this) {}

WaylandCapture::WaylandCapture(const QString& name, QObject* parent)
    : QObject(parent), connection_(name.toLocal8Bit(), *this) {}

WaylandCapture::~WaylandCapture() {
    outputs_.clear();
    virtualPointer_.Drop();
}

bool WaylandCapture::Available() const {
    return connection_.Connected() && connection_.Initialised() && connection_.Shm() != nullptr &&
           connection_.Screencopy() != nullptr;
}

std::vector<OutputGeometry> WaylandCapture::Outputs() const {
    std::vector<OutputGeometry> geometries;
    geometries.reserve(outputs_.size());
    for (const auto& output : outputs_) {
        geometries.push_back(output->Current());
    }
    return geometries;
}

bool WaylandCapture::CaptureInFlight() const {
    for (const auto& output : outputs_) {
        // A ready capture does not count: it needs no more events, just a Read to merge it.
        if (output->capture != nullptr && !output->capture->ready) {
            return true;
        }
    }
    return false;
}

bool WaylandCapture::WaitForDesktop(int timeoutMs) { return connection_.WaitForEvents(timeoutMs); }

void WaylandCapture::Dispatching() {
    // What the signals below say, gathered while the events are dispatched, so
    // that no slot runs inside libwayland's dispatch.
    beforeDispatch_ = {capturesReady_, connection_.Initialised(), Outputs()};
}

void WaylandCapture::Dispatched() {
    if (!beforeDispatch_.initialised && connection_.Initialised()) {
        emit Ready();
    }
    if (beforeDispatch_.outputs != Outputs()) {
        emit OutputsChanged();
    }
    if (capturesReady_ != beforeDispatch_.capturesReady) {
        emit Captured();
    }
}

void WaylandCapture::Disconnecting() {
    outputs_.clear();
    virtualPointer_.Drop();
    dragging_ = false;
}

void WaylandCapture::ConnectionLost() { emit Lost(); }

void WaylandCapture::OutputAnnounced(std::uint32_t name, wl_output* output, std::uint32_t version) {
    auto made = std::make_unique<Output>(*this, name, output, version);
    made->watch.FollowXdgOutput(connection_.XdgOutputs());
    outputs_.push_back(std::move(made));
}

void WaylandCapture::XdgOutputsOffered() {
    for (const auto& output : outputs_) {
        output->watch.FollowXdgOutput(connection_.XdgOutputs());
    }
}

void WaylandCapture::GlobalWithdrawn(std::uint32_t name) {
    std::erase_if(outputs_, [name](const auto& output) { return output->name == name; });
}

void WaylandCapture::ScreencopyWithdrawing() { EndDrag(); }

void WaylandCapture::PointerWithdrawing() { virtualPointer_.Drop(); }

void WaylandCapture::OutputChanged(Output& output) {
    // Its pixels are somewhere else now: start again.
    if (doubt_ != nullptr && doubt_->outputName == output.name) {
        doubt_.reset();
    }
    output.capture.reset();
    output.image.reset();
    output.failures = 0;
    if (dragging_) {
        CaptureWhole(output);
        connection_.Flush();
    }
}

void WaylandCapture::BeginDrag(ScreenPoint pointer) {
    EndDrag();
    if (!Available()) {
        return;
    }
    dragging_ = true;
    pointer_ = {Now(), pointer};
    dragBegan_ = pointer_.nanoseconds;
    dragCursorShape_.reset();
    for (const auto& output : outputs_) {
        CaptureWhole(*output);
    }
    connection_.Flush();
}

void WaylandCapture::EndDrag() {
    dragging_ = false;
    doubt_.reset();
    fresh_.reset();
    for (const auto& output : outputs_) {
        output->capture.reset();
        output->image.reset();
        output->spare.reset();
        output->failures = 0;
        output->wholeRetries = 0;
    }
    connection_.Flush();
}

void WaylandCapture::AskFreshFrame(ScreenPoint pointer) {
    fresh_.reset();
    if (!dragging_ || !Available()) {
        return;
    }
    const std::optional<wayland::OutputPixel> mapped = wayland::MapToOutput(Outputs(), pointer);
    if (!mapped) {
        return;  // nothing there to read
    }
    Output& output = *outputs_[static_cast<std::size_t>(mapped->output)];
    fresh_ = FreshFrame{output.name, Now()};
    // A region waiting for a change may wait for ever with the pointer at rest.
    const Capture* asked = output.capture.get();
    if (asked != nullptr && asked->region && !asked->forced && !asked->ready) {
        output.capture.reset();
    }
    (void)Read(pointer);  // merges what came, and asks for the region
}

bool WaylandCapture::CanMovePointer() const {
    return connection_.Connected() && connection_.Initialised() && connection_.Seat() != nullptr &&
           connection_.PointerManager() != nullptr;
}

void WaylandCapture::MovePointerBy(int dx, int dy) {
    if (!CanMovePointer() || (dx == 0 && dy == 0)) {
        return;
    }
    virtualPointer_.MoveBy(connection_.PointerManager(), connection_.Seat(), dx, dy);
    connection_.Flush();
}

CapturedSample WaylandCapture::Read(ScreenPoint pointer) {
    if (!Available()) {
        return {};
    }
    pointer_ = {Now(), pointer};
    const ScreenRect here{pointer.x, pointer.y, 1, 1};
    for (const auto& output : outputs_) {
        if (output->capture != nullptr) {
            Capture& capture = *output->capture;
            capture.pointerSpan = capture.pointerSpan.United(here);
            capture.trail.push_back(pointer_);
            if (capture.trail.size() > kTrailLength) {
                capture.trail.pop_front();
            }
            if (capture.ready) {
                MergeReady(*output);
            }
        }
    }
    if (dragging_) {
        CaptureAround(pointer);
        connection_.Flush();
    }
    if (!PointerPlaceKnown(pointer)) {
        CapturedSample unknown;
        unknown.status = CapturedSample::Status::Unplaced;
        unknown.area = PixelArea::Unread(pointer);
        return unknown;
    }
    return Peek(pointer);
}

bool WaylandCapture::PointerPlaceKnown(ScreenPoint pointer) const {
    return wayland::PointerPlaceKnown(Outputs(), pointer);
}

void WaylandCapture::OwnWindowsAt(const ScreenRect& place) {
    ownWindows_.Tell(Now(), place);
    if (place.Empty()) {
        return;
    }
    for (const auto& output : outputs_) {
        if (output->capture != nullptr) {
            AddPlace(output->capture->ownWindows, place);
        }
    }
}

CapturedSample WaylandCapture::Peek(ScreenPoint at) const {
    if (!Available()) {
        return {};
    }
    const std::vector<OutputGeometry> geometries = Outputs();
    const std::optional<wayland::OutputPixel> mapped = wayland::MapToOutput(geometries, at);
    CapturedSample sample;
    sample.area = PixelArea::Unread(at);
    if (!mapped) {
        sample.status = CapturedSample::Status::OffOutputs;
        return sample;
    }
    const Output& output = *outputs_[static_cast<std::size_t>(mapped->output)];
    sample.status = CapturedSample::Status::NotCaptured;
    if (!output.image) {
        return sample;
    }
    sample.area = output.image->AreaAround(geometries[static_cast<std::size_t>(mapped->output)],
                                           mapped->shown, at);
    sample.colour = output.image->At(mapped->pixel);
    if (sample.colour != kInvalidPixel) {
        sample.status = CapturedSample::Status::Read;
    }
    return sample;
}

void WaylandCapture::CaptureWhole(Output& output) {
    if (output.capture == nullptr && output.failures < kMaxFailures &&
        output.Current().Readable()) {
        StartCapture(output, std::nullopt);
    }
}

void WaylandCapture::CaptureAround(ScreenPoint pointer) {
    const ScreenRect around{pointer.x - kRegionReach, pointer.y - kRegionReach,
                            2 * kRegionReach + 1, 2 * kRegionReach + 1};
    const std::int64_t now = Now();
    for (const auto& output : outputs_) {
        const Capture* asked = output->capture.get();
        // Each retry waits twice as long: a compositor may take longer than
        // the first wait to copy a large output, and cancelling that copy
        // each time would never read it.
        const std::int64_t wait = kWholeCaptureRetry << std::min(output->wholeRetries, 5);
        if (asked != nullptr && !asked->region && !asked->ready && now - asked->requested > wait) {
            output->capture.reset();
            ++output->wholeRetries;
        }
        if (!output->image) {
            CaptureWhole(*output);  // its first capture failed or has not been asked
            continue;
        }
        if (output->capture != nullptr || output->failures >= kMaxFailures) {
            continue;
        }
        const ScreenRect region = wayland::CaptureRegion(output->Current(), around);
        if (!region.Empty()) {
            StartCapture(*output, region);
        }
    }
}

void WaylandCapture::StartCapture(Output& output, std::optional<ScreenRect> region) {
    auto capture = std::make_unique<Capture>();
    capture->owner = this;
    capture->outputName = output.name;
    capture->region = region;
    capture->geometry = output.Current();
    capture->requested = Now();
    capture->trail.push_back(pointer_);
    capture->pointerSpan = {pointer_.at.x, pointer_.at.y, 1, 1};
    capture->ownWindows = ownWindows_.Since(capture->requested - kOwnWindowLag);
    capture->cursorShape = CursorShapeNow();
    if (capture->cursorShape) {
        // The drag's cursor only grows: X may already show another one (the
        // button just came up) while the compositor still draws the drag's.
        dragCursorShape_ = dragCursorShape_ ? dragCursorShape_->United(*capture->cursorShape)
                                            : capture->cursorShape;
        capture->cursorShape = dragCursorShape_;
    }
    // A pixel in doubt under a resting pointer, a path left out, or a drop
    // waiting for the screen as it is: nothing on the screen may change to
    // bring a region waiting for damage.
    capture->forced = region && (doubt_ != nullptr || output.copyNextAtOnce ||
                                 (fresh_ && fresh_->outputName == output.name));
    output.copyNextAtOnce = false;
    capture->frame.emplace(connection_.Screencopy(), output.watch.Proxy(), region, *capture);
    output.capture = std::move(capture);
}

WaylandCapture::Output* WaylandCapture::OutputOf(const Capture& capture) const {
    for (const auto& output : outputs_) {
        if (output->name == capture.outputName) {
            return output.get();
        }
    }
    return nullptr;
}

void WaylandCapture::BufferOffered(Capture& capture) {
    wayland::ScreencopyFrame& frame = *capture.frame;
    if (frame.Buffer() != nullptr) {
        return;
    }
    if (!frame.OfferFits()) {
        CaptureFailed(capture);  // no buffer of ours can hold it
        return;
    }
    const wayland::ScreencopyFrame::Offer& offer = frame.Offered();
    Output* output = OutputOf(capture);
    std::unique_ptr<wayland::ShmBuffer> buffer;
    if (output != nullptr && output->spare != nullptr &&
        output->spare->Fits(offer.format, offer.width, offer.height, offer.stride)) {
        buffer = std::move(output->spare);
    } else {
        buffer = wayland::ShmBuffer::Make(connection_.Shm(), offer.format, offer.width,
                                          offer.height, offer.stride);
    }
    if (buffer == nullptr) {
        CaptureFailed(capture);
        return;
    }
    // A region waits for a change on the output, so a drag at rest costs the
    // compositor nothing; the first capture is taken straight away.
    frame.Copy(std::move(buffer),
               capture.region && connection_.ScreencopyVersion() >= 2 && !capture.forced);
}

void WaylandCapture::CaptureReady(Capture& capture) {
    Output* output = OutputOf(capture);
    if (output == nullptr || output->capture.get() != &capture) {
        return;
    }
    const OutputGeometry& geometry = capture.geometry;
    const wayland::ScreencopyFrame::Offer& offer = capture.frame->Offered();
    bool fits = geometry == output->Current();
    if (capture.region) {
        const OutputRect shown = capture.Shown();
        const double expected = capture.region->width * wayland::ScaleOf(geometry).Value();
        fits = fits && std::abs(shown.width - expected) <= 1.0 &&
               shown.Right() <= geometry.ShownWidth() && shown.Bottom() <= geometry.ShownHeight();
    } else {
        fits = fits && offer.width == geometry.physicalWidth &&
               offer.height == geometry.physicalHeight;
    }
    if (!fits) {
        CaptureFailed(capture);
        return;
    }
    // Merged at the next read, which brings where the pointer is after the
    // frame was made.
    capture.ready = true;
    ++capturesReady_;
}

void WaylandCapture::MergeReady(Output& output) {
    Capture& capture = *output.capture;
    wayland::ShmBuffer& buffer = *capture.frame->Buffer();
    const wayland::ShmImage frame = capture.frame->Image();
    const OutputGeometry& geometry = capture.geometry;
    // The frame holds the output's buffer, untransformed.
    const OutputPoint origin =
        capture.region ? wayland::RegionInBuffer(geometry, *capture.region) : OutputPoint{0, 0};
    // Around where the pointer was while the frame was composed, the frame may
    // hold the cursor: those pixels stay as they were. A cursor whose shape
    // changed meanwhile may show either shape.
    const std::vector<wayland::PointerSample> trail(capture.trail.begin(), capture.trail.end());
    const ScreenRect span = wayland::CursorSpan(trail, capture.requested,
                                                capture.frame->Presented(), capture.pointerSpan);
    std::optional<ScreenRect> shape = capture.cursorShape;
    if (shape) {
        const std::optional<ScreenRect> now = CursorShapeNow();
        shape = now ? std::optional<ScreenRect>(shape->United(*now)) : std::nullopt;
    }
    // Only a frame composed while X still showed the drag's cursor is known to
    // hold it: after the release the compositor may draw another cursor, or none.
    const std::optional<ScreenRect> dragCursorDrawn = shape;
    const bool freshFrame =
        fresh_ && fresh_->outputName == output.name && capture.requested >= fresh_->since;
    if (!shape && freshFrame) {
        // Let go, X no longer says which cursor is drawn. The drop reads this
        // frame only under and just above the drag's cursor: another cursor,
        // whose hot spot is its top, shows there only under the hot spot.
        shape = dragCursorShape_;
    }
    const bool filtered = wayland::ScaleOf(geometry) != wayland::Scale{1, 1};
    const ScreenRect cursor = wayland::CursorCover(span, shape, filtered);
    // Our floating windows likewise, each place with a pixel's margin for a
    // scale's filtering.
    std::vector<OutputRect> ownCover;
    std::vector<OutputRect> keep{
        wayland::ToBuffer(geometry, wayland::PhysicalCover(geometry, cursor))};
    for (const ScreenRect& own : capture.ownWindows) {
        ownCover.push_back(wayland::PhysicalCover(
            geometry, {own.x - 1, own.y - 1, own.width + 2, own.height + 2}));
        keep.push_back(wayland::ToBuffer(geometry, ownCover.back()));
    }
    // The first frame is decoded where it lies, so what settling a doubt
    // compares with later is copied from it first: the pixels near the pointer.
    std::optional<FramePatch> firstFrameNearPointer;
    if (!output.image && !capture.region) {
        // A doubt is kept on an output shown as its buffer lies only.
        const OutputRect patch =
            geometry.transform == wayland::kNormal
                ? DoubtPatch(geometry, pointer_.at, {0, 0, frame.width, frame.height})
                : OutputRect{};
        if (!patch.Empty()) {
            firstFrameNearPointer = CopyPatch(frame, patch);
        }
        // The first frame becomes the image where it lies: no second copy of
        // the output, and no buffer of its size left over for regions.
        output.image = wayland::OutputImage::InPlace(std::move(buffer.memory), frame, keep);
    }
    if (!output.image) {
        output.image.emplace(geometry.physicalWidth, geometry.physicalHeight);
        output.image->MergeExcept(frame, origin, keep);
    } else if (buffer.memory.Valid()) {
        output.image->MergeExcept(frame, origin, keep);
    }
    // A frame asked for before the drag's cursor was known left out all the
    // cursor may reach: the next may leave out less.
    output.copyNextAtOnce =
        span.width > 1 || span.height > 1 ||
        (!shape && cursorShape_ && capture.requested - dragBegan_ < kOwnWindowLag);
    if (firstFrameNearPointer) {
        SettleDoubt(output, capture, firstFrameNearPointer->Image(), firstFrameNearPointer->origin,
                    span, dragCursorDrawn, ownCover);
    } else if (buffer.memory.Valid()) {
        SettleDoubt(output, capture, frame, origin, span, dragCursorDrawn, ownCover);
    }
    if (freshFrame) {
        fresh_.reset();  // copied once the compositor had the request: as the screen is now
    }
    output.failures = 0;
    ++capturesDone_;
    if (capture.region) {
        output.spare = capture.frame->TakeBuffer();
    }
    output.capture.reset();
}

std::optional<ScreenRect> WaylandCapture::CursorShapeNow() const {
    if (!cursorShape_ || Now() - dragBegan_ < kOwnWindowLag) {
        return std::nullopt;
    }
    return cursorShape_();
}

void WaylandCapture::SettleDoubt(Output& output, const Capture& capture,
                                 const wayland::ShmImage& frame, OutputPoint origin,
                                 const ScreenRect& span, const std::optional<ScreenRect>& shape,
                                 std::span<const OutputRect> ownCover) {
    const ScreenPoint here = pointer_.at;
    if (doubt_ != nullptr && (doubt_->outputName != output.name || doubt_->pointer != here)) {
        doubt_.reset();  // the pointer has moved on: frames read its old place again
    }
    const OutputGeometry& geometry = capture.geometry;
    if (geometry.transform != wayland::kNormal) {
        // Its patches would need turning into the buffer's orientation: a pixel
        // in doubt there waits for the pointer to move off it.
        doubt_.reset();
        return;
    }
    const std::optional<wayland::OutputPixel> mapped =
        wayland::MapToOutput(std::span<const OutputGeometry>(&geometry, 1), here);
    if (!mapped || output.image->At(mapped->pixel) != kInvalidPixel) {
        doubt_.reset();  // not on this output, or known already
        return;
    }
    const OutputRect frameRect{origin.x, origin.y, frame.width, frame.height};
    const bool restsHere = span == ScreenRect{here.x, here.y, 1, 1};
    if (!restsHere) {
        if (doubt_ != nullptr) {
            return;  // the older frame stays in doubt
        }
        // The cursor may have been here or anywhere on its way in: keep this
        // frame's pixels around the pointer until a frame with it resting here
        // tells. They reach a cursor's size past the cursor's own pixels.
        const OutputRect patch = DoubtPatch(geometry, here, frameRect);
        if (patch.Empty()) {
            return;
        }
        auto doubt = std::make_unique<Doubt>();
        doubt->outputName = output.name;
        doubt->pointer = here;
        doubt->patch = patch;
        doubt->format = frame.format;
        doubt->ownCover.assign(ownCover.begin(), ownCover.end());
        const auto rowBytes = static_cast<std::size_t>(patch.width) *
                              static_cast<std::size_t>(wayland::BytesPerPixel(frame.format));
        doubt->bytes.resize(rowBytes * static_cast<std::size_t>(patch.height));
        for (int y = 0; y < patch.height; ++y) {
            const std::uint8_t* row =
                frame.Row(patch.y + y - origin.y) +
                static_cast<std::size_t>(patch.x - origin.x) *
                    static_cast<std::size_t>(wayland::BytesPerPixel(frame.format));
            std::memcpy(doubt->bytes.data() + rowBytes * static_cast<std::size_t>(y), row,
                        rowBytes);
        }
        doubt_ = std::move(doubt);
        return;
    }
    if (doubt_ == nullptr) {
        return;
    }
    // This frame holds the cursor resting here: the doubt is settled one way or
    // the other.
    if (!shape && cursorShape_ && capture.requested - dragBegan_ < kOwnWindowLag) {
        return;  // the drag's cursor may not have been drawn yet: a later region tells
    }
    const std::unique_ptr<Doubt> doubt = std::move(doubt_);
    if (!shape || !frameRect.Contains(doubt->patch)) {
        return;
    }
    const OutputRect& patch = doubt->patch;
    const bool filtered = wayland::ScaleOf(geometry) != wayland::Scale{1, 1};
    const OutputRect cover = wayland::PhysicalCover(
        geometry, wayland::CursorCover({here.x, here.y, 1, 1}, shape, filtered));
    const OutputRect underCursor{cover.x - patch.x, cover.y - patch.y, cover.width, cover.height};
    const wayland::ShmImage older = doubt->Image();
    const auto count =
        static_cast<std::size_t>(patch.width) * static_cast<std::size_t>(patch.height);
    std::vector<colour::ColorValue> olderPixels(count);
    std::vector<colour::ColorValue> restingPixels(count);
    for (int y = 0; y < patch.height; ++y) {
        for (int x = 0; x < patch.width; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(patch.width) +
                static_cast<std::size_t>(x);
            olderPixels[i] = older.At(x, y);
            restingPixels[i] = frame.At(patch.x + x - origin.x, patch.y + y - origin.y);
        }
    }
    // Our floating windows (the magnifier beside the pointer) in either frame.
    auto inPatch = [&](const OutputRect& r) {
        return r.Empty() ? OutputRect{}
                         : OutputRect{r.x - patch.x, r.y - patch.y, r.width, r.height};
    };
    std::vector<OutputRect> ours;
    std::vector<OutputRect> keep;
    for (const auto& places : {std::span<const OutputRect>(doubt->ownCover), ownCover}) {
        for (const OutputRect& place : places) {
            ours.push_back(inPatch(place));
            keep.push_back(place);
        }
    }
    if (!wayland::ShowsNoCursor(olderPixels, restingPixels, patch.width,
                                underCursor.Intersection({0, 0, patch.width, patch.height}),
                                ours)) {
        return;
    }
    output.image->MergeExcept(older, {patch.x, patch.y}, keep);
}

// Destroys the capture, so callers must not use their reference afterwards. It does not ask again
// itself: a later Read does, until kMaxFailures in a row. One that is no longer its output's
// capture adds to the total alone.
void WaylandCapture::CaptureFailed(Capture& capture) {
    Output* output = OutputOf(capture);
    ++capturesFailed_;
    if (output != nullptr && output->capture.get() == &capture) {
        ++output->failures;
        output->capture.reset();
    }
}

}  // namespace platform
