#pragma once

// The screen of a GNOME desktop, read through the Shell extension that Tintovo
// ships (gnome-shell-extension/pixel-reader): on the session bus it answers
// ReadArea(x, y) with the Shell's own pixels of the 11 x 11 square around
// (x, y), painted without cursors, and only for a point within a few pixels of
// the pointer. Its coordinates are the Shell's stage pixels, which with
// mutter's default layout are XWayland's root pixels, at scale 1 and 2.
//
// Everything runs on the thread that made the object, from its event loop. At
// most one read is in flight, and reads are asked only during a drag: each
// Read() answers from the latest area that came back when it covers the
// pointer, and asks for the area around the pointer once the last has come
// back. The magnifier is a window the Shell paints too: pixels of an area where
// it may have been while that area was painted are never taken.
//
// Available() once the extension's bus name was found owned (asked without
// waiting at construction); false for good once the extension is gone: the name
// has no owner or loses it (the Shell restarted, the extension was disabled),
// the bus says nobody serves the call, or reads time out several times running.
// A read refused for its point (the pointer moved on) is only that read's loss.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <cstdint>
#include <utility>
#include <vector>

#include "colour/colour_value.h"
#include "platform/desktop_capture.h"
#include "platform/own_window_history.h"
#include "platform/pixel_area.h"

class QDBusPendingCallWatcher;
class QDBusPendingCall;

namespace platform {

class ShellPixelCapture final : public QObject, public DesktopCapture {
    Q_OBJECT

public:
    static constexpr const char* kService = "example.quarnel.Tintovo.ShellPixels";
    static constexpr const char* kPath = "/example/quarnel/Tintovo/ShellPixels";
    static constexpr const char* kInterface = "example.quarnel.Tintovo.PixelReader";
    // A read takes the Shell about a millisecond; one that takes this long is
    // given up (and counts towards the extension being gone).
    static constexpr int kCallTimeout = 500;  // ms
    // Reads given up one after another before the extension counts as gone.
    static constexpr int kTimeoutsLimit = 3;
    // Under a resting pointer the area is asked again after this long, about a
    // frame, so that what changes there shows without flooding the Shell.
    static constexpr std::int64_t kRestingRefresh = 16'000'000;  // ns
    // How long after we move or hide a window of ours the Shell may still paint
    // it where it was: XWayland and mutter pass the change on, and an area read
    // just before shows the old place.
    static constexpr std::int64_t kOwnWindowLag = 100'000'000;  // ns

    // Watches the extension's name on the session bus (`bus`), and asks once,
    // without waiting, whether it is owned.
    explicit ShellPixelCapture(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);
    ~ShellPixelCapture() override;
    ShellPixelCapture(const ShellPixelCapture&) = delete;
    ShellPixelCapture& operator=(const ShellPixelCapture&) = delete;

    [[nodiscard]] bool Available() const override { return owned_ && !gone_; }
    [[nodiscard]] bool Connected() const override { return !gone_; }

    void BeginDrag(ScreenPoint pointer) override;
    void EndDrag() override;
    [[nodiscard]] bool Dragging() const override { return dragging_; }

    [[nodiscard]] CapturedSample Read(ScreenPoint pointer) override;
    [[nodiscard]] CapturedSample Peek(ScreenPoint at) const override;
    // Waits up to `timeoutMs` for the read in flight, if any, and takes its
    // answer in, outside the event loop.
    bool WaitForDesktop(int timeoutMs) override;
    void OwnWindowsAt(const ScreenRect& place) override;

    // Areas taken in and reads refused or failed since construction, for tests
    // and benchmarks.
    [[nodiscard]] long AreasRead() const { return areasRead_; }
    [[nodiscard]] long ReadsRefused() const { return readsRefused_; }
    [[nodiscard]] bool ReadInFlight() const { return inFlight_ != nullptr; }

signals:
    // An area came back; the next Read() may see more than the last.
    void Captured();
    // The extension is gone for good. Emitted once.
    void Lost();

private:
    struct Area {
        ScreenRect rect;                         // empty: nothing read
        std::vector<colour::ColorValue> pixels;  // row by row; kInvalidPixel where not taken
    };
    // The read in flight: where it was asked, and every place our floating
    // windows may have had while the Shell painted it (each on its own: the
    // magnifier jumps with the pointer, and the span between two places is the
    // screen's).
    struct Request {
        long drag = 0;
        ScreenPoint at;
        std::vector<ScreenRect> ownWindows;
    };

    void Ask(ScreenPoint at);
    void Answered(QDBusPendingCallWatcher& watcher);
    void TakeAnswer(const QDBusPendingCall& call);
    void Lose();

    QDBusConnection bus_;
    QDBusServiceWatcher owner_;
    bool owned_ = false;
    bool gone_ = false;
    bool dragging_ = false;
    long drag_ = 0;  // counts drags, so that a late answer of an ended drag is ignored
    ScreenPoint pointer_{-1, -1};
    ScreenPoint lastAsked_{-1, -1};
    std::int64_t lastAskedAt_ = 0;
    int timeoutsRunning_ = 0;
    Area latest_;
    Request request_;
    QDBusPendingCallWatcher* inFlight_ = nullptr;
    // Where our floating windows were, each change with its time (ns).
    OwnWindowHistory ownWindows_{kOwnWindowLag};
    long areasRead_ = 0;
    long readsRefused_ = 0;
};

}  // namespace platform
