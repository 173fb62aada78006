#pragma once

// The screen of a KDE Plasma desktop, read through KWin's own area capture
// (org.kde.KWin.ScreenShot2 CaptureArea on the session bus). KWin lets only
// programs that declare it capture the screen: a desktop file whose Exec= is
// the caller's executable and whose X-KDE-DBUS-Restricted-Interfaces lists the
// interface, which the installed program's has. Any other caller (a build
// folder's binary) is refused, and the route is then not available.
//
// Everything runs on the thread that made the object, from its event loop:
// during a drag each read asks for the square around the pointer when the last
// has come back, so one request is in flight at most and the reads follow at
// the rate KWin answers (it paints the area at its next frame). The reply says
// how the image is laid out; KWin then writes its pixels into a pipe of ours,
// read through a socket notifier. Reads answer at once from the latest image.
//
// Captures leave the cursor out (include-cursor false). Our own windows that
// float over the screen during a drag (the magnifier beside the pointer) are
// in them, so an image never gives the pixels where one was while it may have
// been painted.

#include <QDBusPendingCall>
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "area_image.h"
#include "platform/desktop_capture.h"
#include "platform/own_window_history.h"

class QDBusPendingCallWatcher;
class QSocketNotifier;

namespace platform {

class KWinCapture final : public QObject, public DesktopCapture {
    Q_OBJECT

public:
    // The square asked for around the pointer reaches this far, in KWin's
    // logical pixels: more than the magnifier's 5 physical ones, and the
    // pointer may move that far before the next image comes. Where KWin scales
    // XWayland's root (kwin::XwaylandScale), the square is asked for in its
    // logical pixels and read in the root's.
    static constexpr int kRegionReach = 16;
    // How long after we move or hide a window of ours an image may still show
    // it where it was.
    static constexpr std::int64_t kOwnWindowLag = 100;  // ms
    // A request whose answer and pixels have not all come by then is given up
    // (KWin answers in a frame or two), and the next one asked.
    static constexpr int kAnswerTimeout = 1000;  // ms

    // Asks, without waiting, whether KWin's capture is on the session bus.
    explicit KWinCapture(QObject* parent = nullptr);
    ~KWinCapture() override;
    KWinCapture(const KWinCapture&) = delete;
    KWinCapture& operator=(const KWinCapture&) = delete;

    // KWin's capture is on the bus and has not refused us.
    [[nodiscard]] bool Available() const override;
    [[nodiscard]] bool Connected() const override;
    // KWin said that this program may not capture the screen.
    [[nodiscard]] bool Refused() const { return refused_; }

    void BeginDrag(ScreenPoint pointer) override;
    void EndDrag() override;
    [[nodiscard]] bool Dragging() const override { return dragging_; }

    [[nodiscard]] CapturedSample Read(ScreenPoint pointer) override;
    [[nodiscard]] CapturedSample Peek(ScreenPoint at) const override;
    // Outside the event loop; a reply still to come is waited for as the call
    // allows (kAnswerTimeout at most), the pixels after it up to `timeoutMs`.
    bool WaitForDesktop(int timeoutMs) override;
    void OwnWindowsAt(const ScreenRect& place) override;

    // Images taken in and requests failed since construction, for tests and
    // benchmarks.
    [[nodiscard]] long CapturesDone() const { return capturesDone_; }
    [[nodiscard]] long CapturesFailed() const { return capturesFailed_; }
    [[nodiscard]] bool CaptureInFlight() const { return request_ != nullptr; }

signals:
    // KWin's answer to whether it is on the bus came (Available() tells).
    void Ready();
    // An image came in; the next read sees it.
    void Captured();

private:
    struct Request;

    void Ask(ScreenPoint pointer);
    void TakeReply();
    void ReadPipe();
    void Finish(bool taken);
    void Drop();

    bool present_ = false;   // KWin's capture is on the bus
    bool answered_ = false;  // the bus has said whether it is
    bool refused_ = false;
    bool dragging_ = false;
    double xwaylandScale_ = 1;  // root pixels a KWin logical pixel
    std::unique_ptr<Request> request_;
    std::optional<kwin::AreaImage> image_;
    // Where our floating windows were told to be, and when (ms, monotonic).
    OwnWindowHistory ownWindows_{kOwnWindowLag};
    long capturesDone_ = 0;
    long capturesFailed_ = 0;
};

}  // namespace platform
