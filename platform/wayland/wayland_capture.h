#pragma once

// The screen of a wlroots desktop (sway, river, Wayfire, labwc...), read through
// our own Wayland connection beside Qt's X one. XWayland shows X only its own
// windows; where the compositor offers zwlr_screencopy_manager_v1 the pixels of
// every window and the desktop can be captured from there, and xdg-output says
// where each output lies in XWayland's logical coordinates.
//
// Everything runs on the thread that made the object, from its event loop: a
// capture is asked for, the answer comes back through a socket notifier, and
// reads answer at once from the latest images. No call waits for the
// compositor.
//
// Captures run only during a drag (BeginDrag to EndDrag). At its start every
// output is captured whole, while the pointer is still over our own window;
// during it, each read asks for a region around the pointer (when the last has
// come back), so the pixels the pointer moves to stay fresh. Where the
// compositor draws the cursor into the frame (always on headless sway, on some
// GPUs and virtual machines), every capture holds the cursor, overlay_cursor 0
// or not. So a frame that comes back is merged at the next read, which says
// where the pointer is by then, and its pixels near where the pointer was while
// the frame was composed (told by the frame's presentation time and the times
// of the reads) are left out: they keep what an earlier frame showed with the
// pointer elsewhere, or stay unknown. Where the cursor's shape is known (told
// by TellCursorShape), only the pixels under that shape count as near it, so a
// nudge that moves the cursor off a pixel lets the next frame refresh it.
// The read under a resting pointer is what was there before the pointer
// arrived; the cursor's own pixels are never read. A frame that may have
// caught the cursor on its way in leaves the pixels under a resting pointer in
// doubt: the next region is copied without waiting for a change on the screen,
// and the older frame's pixels are taken once it is shown to hold no cursor
// there (wayland::ShowsNoCursor).
// Likewise our own windows that float over the screen during a drag (the
// magnifier beside the pointer): a frame never gives the pixels where one was
// while it may have been composed, since those show us, not the screen.
//
// Where the compositor offers zwlr_virtual_pointer_manager_v1, the same
// connection also moves the pointer (for nudging during a drag): XWayland keeps
// a warp from an X client to itself, so only the compositor can move it.
//
// This is the drag's policy; the parts it uses live beside it: the connection
// (compositor_connection.h), each output followed (output_watch.h), a frame
// asked for (screencopy_frame.h), the pointer device (virtual_pointer.h), and
// the plain rules of where the cursor and our windows may show in a frame
// (pointer_trail.h, platform/own_window_history.h).

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "colour/colour_value.h"
#include "compositor_connection.h"
#include "output_map.h"
#include "platform/desktop_capture.h"
#include "platform/own_window_history.h"
#include "platform/pixel_area.h"
#include "pointer_trail.h"
#include "virtual_pointer.h"

namespace platform {

namespace wayland {
struct ShmImage;
}  // namespace wayland

class WaylandCapture final : public QObject,
                             public DesktopCapture,
                             private wayland::CompositorConnection::Client {
    Q_OBJECT

public:
    // How far from the pointer's hot spot a cursor of unknown shape may reach,
    // in logical pixels.
    static constexpr int kCursorReach = wayland::kCursorReach;
    // The square read around the pointer during a drag reaches this far.
    static constexpr int kRegionReach = 160;
    // How long after we move or hide a window of ours a frame may still show it
    // where it was: XWayland and the compositor pass the change on, and a frame
    // already under way shows the old place.
    static constexpr std::int64_t kOwnWindowLag = 100'000'000;  // ns

    // Connects to the compositor that WAYLAND_DISPLAY names. Without one, or if
    // it refuses, the object is quietly not available.
    explicit WaylandCapture(QObject* parent = nullptr);
    // The same for the display `name` (a socket name or path).
    explicit WaylandCapture(const QString& name, QObject* parent = nullptr);
    ~WaylandCapture() override;
    WaylandCapture(const WaylandCapture&) = delete;
    WaylandCapture& operator=(const WaylandCapture&) = delete;

    // Connected, and the compositor has answered which globals and outputs it
    // has (Ready() has been emitted).
    [[nodiscard]] bool Initialised() const { return connection_.Initialised(); }
    // Initialised, wl_shm and zwlr_screencopy_manager_v1 offered, and the
    // connection still up. Once the connection fails it stays false.
    [[nodiscard]] bool Available() const override;
    [[nodiscard]] bool HasScreencopy() const { return connection_.Screencopy() != nullptr; }
    // False from the moment the compositor closed or broke the connection.
    [[nodiscard]] bool Connected() const override { return connection_.Connected(); }
    // The outputs as last reported, in the order the compositor announced them.
    [[nodiscard]] std::vector<wayland::OutputGeometry> Outputs() const;

    // The drag's life. BeginDrag captures every output whole, with the pointer
    // at `pointer`; EndDrag drops every capture and image. Outside a drag
    // nothing is captured and nothing runs.
    void BeginDrag(ScreenPoint pointer) override;
    void EndDrag() override;
    [[nodiscard]] bool Dragging() const override { return dragging_; }

    // The pixel under the pointer at `pointer` (the X pointer's position on
    // XWayland's root) from the latest images, and the area around it. During
    // a drag call it on every tick: the position is also where the cursor is
    // drawn, and each call asks for the next region around it once the last
    // has come back.
    [[nodiscard]] CapturedSample Read(ScreenPoint pointer) override;
    // Where our own floating windows are now (the union of their rectangles in
    // layout pixels; empty for none). Call it before each read and at the
    // drag's start and end, whenever one may have moved, shown or hidden.
    void OwnWindowsAt(const ScreenRect& place) override;
    // Whether X's position of the pointer says where it is on the outputs:
    // not on the root's left or top edge beside an output left of or above
    // the root's origin, where X keeps the pointer from anywhere on that
    // output. Read() there reads nothing (Unplaced).
    [[nodiscard]] bool PointerPlaceKnown(ScreenPoint pointer) const override;
    // Where to learn the shape of the cursor that the compositor draws now: its
    // rectangle of visible pixels around the hot spot (0, 0), in logical
    // pixels, or none when it is not known. Asked as captures are asked for and
    // merged, from a drag's first kOwnWindowLag on (the cursor a drag sets takes
    // as long to reach the frames as a move of our windows).
    void TellCursorShape(CursorShape shape) override { cursorShape_ = std::move(shape); }
    // The same read at any point, from the images as they are: it neither
    // merges a capture that came back nor asks for one, and says nothing of
    // where the pointer is.
    [[nodiscard]] CapturedSample Peek(ScreenPoint at) const override;

    // Initialised, a seat and zwlr_virtual_pointer_manager_v1 offered, and the
    // connection still up.
    [[nodiscard]] bool CanMovePointer() const override;
    // Moves the seat's pointer by (dx, dy) logical pixels, the layout's and so
    // XWayland's root pixels, as relative motion from a virtual pointer of our
    // own (made at the first move and kept for the connection's life). The
    // compositor keeps it on the layout. Does nothing where CanMovePointer() is
    // false; X learns the new place a moment later, as from any other device.
    void MovePointerBy(int dx, int dy) override;

    // Captures merged into the images and captures failed since construction,
    // for tests and benchmarks.
    [[nodiscard]] long CapturesDone() const { return capturesDone_; }
    [[nodiscard]] long CapturesFailed() const { return capturesFailed_; }
    // Whether a capture is waiting for the compositor.
    [[nodiscard]] bool CaptureInFlight() const;
    // Waits up to `timeoutMs` for the compositor to send something and handles
    // it, outside the event loop (a drop that waits for its pixel). False when
    // nothing came or the connection is gone.
    bool WaitForDesktop(int timeoutMs) override;
    // A region around `pointer` copied from now on, at once, on the output
    // under it: a region waiting for a change is asked again without waiting.
    // Taken once a frame asked for after this call is merged there.
    void AskFreshFrame(ScreenPoint pointer) override;
    [[nodiscard]] bool FreshFrameTaken() const override { return !fresh_.has_value(); }

signals:
    // The compositor has said what it offers; Available() tells whether reads can work.
    void Ready();
    // A capture came back; the next Read() merges it, and may see more than the
    // last (the first images of a drag arrive a frame or two after BeginDrag).
    void Captured();
    // An output appeared, went away or changed its mode, place or scale.
    void OutputsChanged();
    // The connection ended (the compositor quit or broke it): nothing is
    // available from now on. Emitted once.
    void Lost();

private:
    struct Output;
    struct Capture;
    struct Doubt;

    // What the connection tells.
    void OutputAnnounced(std::uint32_t name, wl_output* output, std::uint32_t version) override;
    void GlobalWithdrawn(std::uint32_t name) override;
    void XdgOutputsOffered() override;
    void ScreencopyWithdrawing() override;
    void PointerWithdrawing() override;
    void Disconnecting() override;
    void Dispatching() override;
    void Dispatched() override;
    void ConnectionLost() override;
    // An output's mode, place or scale changed: its pixels are somewhere else now.
    void OutputChanged(Output& output);

    // Captures.
    void CaptureWhole(Output& output);
    void CaptureAround(ScreenPoint pointer);
    void StartCapture(Output& output, std::optional<ScreenRect> region);
    void BufferOffered(Capture& capture);
    void CaptureReady(Capture& capture);
    void CaptureFailed(Capture& capture);
    void MergeReady(Output& output);
    // After a frame of `output` is merged: keeps its pixels around the pointer
    // when they may be free of the cursor, or takes a doubt's pixels once a
    // frame composed with the cursor resting there shows that they are. `shape`
    // is the drag's cursor, where the frame is known to have been composed with it.
    void SettleDoubt(Output& output, const Capture& capture, const wayland::ShmImage& frame,
                     wayland::OutputPoint origin, const ScreenRect& span,
                     const std::optional<ScreenRect>& shape,
                     std::span<const wayland::OutputRect> ownCover);
    [[nodiscard]] std::optional<ScreenRect> CursorShapeNow() const;
    [[nodiscard]] Output* OutputOf(const Capture& capture) const;

    // The outputs and the pointer device go before the connection they were made through.
    wayland::CompositorConnection connection_;
    std::vector<std::unique_ptr<Output>> outputs_;
    wayland::VirtualPointer virtualPointer_;

    bool dragging_ = false;
    wayland::PointerSample pointer_;  // the latest place and when it was read
    OwnWindowHistory ownWindows_{kOwnWindowLag};
    CursorShape cursorShape_;
    std::optional<ScreenRect> dragCursorShape_;  // every cursor shape told this drag, united
    std::int64_t dragBegan_ = 0;
    std::unique_ptr<Doubt> doubt_;  // the pixels under a resting pointer, from a frame in doubt
    // A frame asked for by AskFreshFrame and not merged yet: the output, and
    // from when a frame counts.
    struct FreshFrame {
        std::uint32_t outputName = 0;
        std::int64_t since = 0;
    };
    std::optional<FreshFrame> fresh_;
    long capturesReady_ = 0;
    long capturesDone_ = 0;
    long capturesFailed_ = 0;
    // What the signals after a round of events say, as it was before the round.
    struct BeforeDispatch {
        long capturesReady = 0;
        bool initialised = false;
        std::vector<wayland::OutputGeometry> outputs;
    } beforeDispatch_;
};

}  // namespace platform
