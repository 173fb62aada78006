#include "wlroots_screen.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "platform/geometry.h"
#include "wayland_capture.h"

namespace platform {

bool ShowsSomethingElse(colour::ColorValue ours, colour::ColorValue composited) {
    using colour::Channel;
    return std::ranges::any_of(
        std::array{Channel::Red, Channel::Green, Channel::Blue}, [&](Channel channel) {
            return std::abs(colour::ChannelOf(ours, channel) -
                            colour::ChannelOf(composited, channel)) > WlrootsScreen::kBlurTolerance;
        });
}

WlrootsScreen::WlrootsScreen(X11Connection& x, std::unique_ptr<WaylandCapture> capture)
    : own_(x), capture_(std::move(capture)) {}

WlrootsScreen::~WlrootsScreen() = default;

CursorPos WlrootsScreen::GetCursorPos() {
    const CursorPos cursor = own_.GetCursorPos();
    pointer_ = cursor.at;
    return cursor;
}

bool WlrootsScreen::CanReadArea() const { return capture_->Available(); }

Reach WlrootsScreen::Reaches() const {
    // Where X cannot say which output the pointer is on, no pixel is known to
    // be under it: the drop asks the desktop, as where nothing can be captured.
    return capture_->Available() && capture_->PointerPlaceKnown(pointer_) ? Reach::Everywhere
                                                                          : Reach::OwnWindowsOnly;
}

void WlrootsScreen::MovePointerBy(int dx, int dy) { capture_->MovePointerBy(dx, dy); }

void WlrootsScreen::TellOwnWindows() {
    // Tool tips float over the screen: the magnifier. Our main windows are read
    // from X, and the composited screen there tells whether something covers them.
    ScreenRect place;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::ToolTip && window->screen() != nullptr) {
            const ScreenRect r = ToPhysical(window->geometry(), *window->screen());
            place = place.Empty() ? r : place.United(r);
        }
    }
    capture_->OwnWindowsAt(place);
}

void WlrootsScreen::BeginDrag() {
    TellOwnWindows();
    // The arrow is over our own window now, which X reads: the cursor drawn into
    // these first captures never covers a pixel that the drag will read from them.
    capture_->BeginDrag(own_.GetCursorPos().at);
}

void WlrootsScreen::EndDrag() {
    TellOwnWindows();  // the magnifier has gone: a quick new drag's first captures know
    capture_->EndDrag();
}

bool WlrootsScreen::MayBeOurs(ScreenPoint at) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window && window->screen() != nullptr) {
            const ScreenRect r = ToPhysical(window->frameGeometry(), *window->screen());
            const ScreenRect near{r.x - kOwnWindowMargin, r.y - kOwnWindowMargin,
                                  r.width + 2 * kOwnWindowMargin, r.height + 2 * kOwnWindowMargin};
            if (near.Contains(at)) {
                return true;
            }
        }
    }
    return false;
}

Sample WlrootsScreen::ReadPixel(ScreenPoint at, bool wantArea) {
    if (!capture_->Available()) {
        return own_.GetDC().Read(at, false);
    }
    if (at == pointer_ && !capture_->PointerPlaceKnown(at)) {
        return {};  // not even our own window's pixel is known to be under it
    }
    // Away from our windows X has nothing of ours to give: the tick saves asking.
    const Sample ours = MayBeOurs(at) ? own_.GetDC().Read(at, false) : Sample{};
    TellOwnWindows();
    // During a drag `at` is where the pointer is, and the read keeps the region
    // around it fresh; otherwise it only looks at what was captured.
    const CapturedSample composited =
        capture_->Dragging() && at == pointer_ ? capture_->Read(at) : capture_->Peek(at);
    const bool captured = composited.status == CapturedSample::Status::Read;
    if (ours.Readable() && !(captured && ShowsSomethingElse(ours.colour, composited.colour))) {
        if (!wantArea || !captured) {
            return ours;
        }
        // The area around it as the user sees it, its centre the pixel picked.
        PixelArea area = composited.area;
        area.Set(0, 0, ours.colour);
        return {ours.colour, area};
    }
    if (!captured) {
        return {};
    }
    return {composited.colour, wantArea ? std::optional<PixelArea>(composited.area) : std::nullopt};
}

}  // namespace platform
