#pragma once

#include <QObject>
#include <QRect>
#include <memory>
#include <optional>
#include <vector>

#include "left_behind.h"
#include "magnifier_placement.h"
#include "platform/pixel_area.h"
#include "platform/repaint_watch.h"
#include "platform/screen.h"

class QWidget;

namespace platform {
class PictureBox;
}  // namespace platform

namespace picking {

class DragFlag;
class Magnifier;

// The aids to a pick by dragging the arrow, on while a drag is under way:
// - a magnifier beside the pointer while it is outside the window, showing the
//   area that each tick's single read took around the pixel it read; where it
//   has been, its picture may stay on the screen until the window below
//   repaints, and no read takes it;
// - the arrow keys move the pointer by one root pixel, ten with Shift
//   (taken with the arrow's other keys, picking/keyboard_drag.h).
// On a screen that cannot read an area they stay off and change nothing. The
// magnifier stays off on an X server that does not report repaints, since
// nothing would tell when its old picture has gone.
// Reads of the pixel under the pointer ask them what to read (Read), and the
// screen hears from them where the magnifier is (Screen::OverlayAt).
class DragAids final : public QObject {
    Q_OBJECT

public:
    // `arrowBox` is where the drag starts; `window` the window that holds it;
    // `drag` says whether a drag is under way, and `watchRepaints` watches the
    // repaints of the screen (empty where no old picture stays).
    DragAids(platform::Screen& screen, platform::PictureBox& arrowBox, QWidget& window,
             const DragFlag& drag, platform::RepaintWatcher watchRepaints);
    ~DragAids() override;

    void Begin();
    // The tick's read at `at` in `dc`: with the area around it while the aids
    // are active, and refused (kInvalidPixel) where the magnifier covers the
    // point, since the read would see the magnifier rather than what lies under
    // the pointer; the pick then keeps its colour and the magnifier goes off it.
    // Where the magnifier has been and the screen has not been repainted since,
    // the pixels are refused as well, in the area too.
    // `kind` is what the caller knows the read is (a drag's, say).
    [[nodiscard]] platform::Sample Read(const platform::ScreenDC& dc, platform::ScreenPoint at,
                                        platform::ReadKind kind) const;
    // After each tick's sample: shows the area that it read at `at`, and the
    // colour that a drop would pick now.
    void Follow(platform::ScreenPoint at, const platform::Sample& sample,
                colour::ColorValue picked);
    void End();

    // During a drag whose start found a screen that reads areas.
    [[nodiscard]] bool Active() const;

    // What lay under the magnifier, read as it went off the pointer: while
    // Uncovered is being emitted, the read of the refused point when that read
    // came after the place was repainted, and so holds what is there now.
    struct UncoveredRead {
        platform::ScreenPoint at;
        platform::Sample sample;
    };
    [[nodiscard]] const std::optional<UncoveredRead>& ReadOnUncovering() const {
        return uncoveredRead_;
    }

signals:
    // The point of the last refused read is no longer covered: read it again
    // now rather than at the next tick.
    void Uncovered();

private:
    void HideMagnifier();
    // Before the magnifier moves away or hides: its place may keep its picture.
    void LeaveMagnifiersPlace();
    // All the magnifier covers: its place, and the window itself, which may
    // reach a pixel past the place at a fractional scale.
    [[nodiscard]] platform::ScreenRect MagnifierCover() const;
    void Repainted(const platform::ScreenRect& rect, platform::RepaintWatch::Mark after);
    // Right after the magnifier has gone off `at`, in the same request stream.
    void ReadWhereItWas(platform::ScreenPoint at);
    [[nodiscard]] bool MagnifierCovers(platform::ScreenPoint at) const;
    [[nodiscard]] bool Refused(platform::ScreenPoint at) const;
    // `sample` read at `at`, with the pixels that lie where the magnifier has
    // been and may still show its picture marked as not read.
    [[nodiscard]] platform::Sample WithoutLeftBehind(platform::Sample sample,
                                                     platform::ScreenPoint at) const;

    platform::Screen& screen_;
    platform::PictureBox& arrowBox_;
    QWidget& window_;
    const DragFlag& drag_;
    const platform::RepaintWatcher watchRepaints_;
    Magnifier* magnifier_ = nullptr;  // owned by the window
    // TINTOVO_MAGNIFIER=off leaves it out, for those who find it in the way,
    // and to measure what it costs.
    const bool magnifierWanted_;
    // Wanted, and the screen can tell when the places it leaves are repainted.
    bool magnifierOn_ = false;
    // The screen read areas when this drag began: the aids are on until it ends.
    bool onThisDrag_ = false;
    // Fixed for the length of one drag.
    PointerImage pointer_;
    MagnifierSize size_;
    std::vector<platform::ScreenRect> monitors_;
    platform::ScreenRect windowRect_;  // in the window manager's frame: never covered
    platform::ScreenRect clientRect_;  // where the readouts are: no magnifier over it
    platform::ScreenRect place_;       // where the magnifier is
    // Taken off the pointer until the read there is taken again; it shows
    // again at place_.
    bool offForRead_ = false;
    // Where the pointer was when the magnifier last followed it.
    std::optional<platform::ScreenPoint> cameFrom_;
    // Where the latest tick's read was refused, until it is uncovered.
    std::optional<platform::ScreenPoint> refusedAt_;
    // The read at refusedAt_ sent right after the magnifier went off it; its
    // pixels are what lies there now if the place was repainted before the
    // server carried it out. The server paints a window's background as it
    // uncovers it, before it reads on, so over the root or a window with a
    // background this saves reading again once the repaint is reported.
    struct EarlyRead {
        UncoveredRead read;
        platform::RepaintWatch::Mark before = 0;  // the last request before the read
    };
    std::optional<EarlyRead> earlyRead_;
    std::optional<UncoveredRead> uncoveredRead_;  // set only while Uncovered is emitted
    // Where it was; watched until all of it has been repainted, after the drag too.
    LeftBehind left_;
    std::unique_ptr<platform::RepaintWatch> repaints_;
    bool askedForRepaints_ = false;
};

}  // namespace picking
