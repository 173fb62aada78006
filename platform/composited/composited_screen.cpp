#include "composited_screen.h"

#include <xcb/xfixes.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/geometry.h"

namespace platform {

bool ShowsSomethingElse(colour::ColorValue ours, colour::ColorValue composited) {
    using colour::Channel;
    return std::ranges::any_of(std::array{Channel::Red, Channel::Green, Channel::Blue},
                               [&](Channel channel) {
                                   return std::abs(colour::ChannelOf(ours, channel) -
                                                   colour::ChannelOf(composited, channel)) >
                                          CompositedScreen::kBlurTolerance;
                               });
}

CompositedScreen::CompositedScreen(X11Connection& x, std::unique_ptr<DesktopCapture> capture)
    : own_(x), capture_(std::move(capture)), x_(x) {
    capture_->TellCursorShape([this] { return DrawnCursorShape(); });
}

std::optional<ScreenRect> CompositedScreen::DrawnCursorShape() const {
    if (!buttonsHeld_ || !x_.Connected()) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x_.Get();
    const ReplyPtr<xcb_xfixes_get_cursor_image_reply_t> image(xcb_xfixes_get_cursor_image_reply(
        connection, xcb_xfixes_get_cursor_image(connection), nullptr));
    if (image == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
    if (length < image->width * image->height) {
        return std::nullopt;
    }
    // The hot spot counts as the cursor's even where it is clear.
    ScreenRect shape{0, 0, 1, 1};
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if ((argb[y * image->width + x] >> 24) != 0) {
                shape = shape.United({x - image->xhot, y - image->yhot, 1, 1});
            }
        }
    }
    return shape;
}

CompositedScreen::~CompositedScreen() = default;

CursorPos CompositedScreen::GetCursorPos() {
    const CursorPos cursor = own_.GetCursorPos();
    pointer_ = cursor.at;
    buttonsHeld_ = cursor.buttonsHeld;
    return cursor;
}

bool CompositedScreen::CanReadArea() const { return capture_->Available(); }

bool CompositedScreen::CapturesAsynchronously() const { return capture_->Available(); }

Reach CompositedScreen::Reaches() const {
    // Where X cannot say which output the pointer is on, no pixel is known to
    // be under it: the drop asks the desktop, as where nothing can be captured.
    return capture_->Available() && capture_->PointerPlaceKnown(pointer_) ? Reach::Everywhere
                                                                          : Reach::OwnWindowsOnly;
}

void CompositedScreen::MovePointerBy(int dx, int dy) { capture_->MovePointerBy(dx, dy); }

void CompositedScreen::TellOwnWindows() {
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

void CompositedScreen::BeginDrag() {
    dragCursor_.reset();
    TellOwnWindows();
    // The arrow is over our own window now, which X reads: the cursor drawn into
    // these first captures never covers a pixel that the drag will read from them.
    capture_->BeginDrag(own_.GetCursorPos().at);
}

void CompositedScreen::EndDrag() {
    TellOwnWindows();  // the magnifier has gone: a quick new drag's first captures know
    capture_->EndDrag();
}

void CompositedScreen::WaitForPixel(ScreenPoint at) {
    const QDeadlineTimer deadline(kDropWait);
    while (capture_->Dragging()) {
        // Each round tells the capture where the pointer is now: a frame
        // composed once the hand has moved on gives the pixel too.
        const ScreenPoint pointer = GetCursorPos().at;
        if (pointer != at) {
            (void)capture_->Read(pointer);
        }
        if (ReadPixel(at, false).Readable()) {
            return;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || (!capture_->WaitForDesktop(static_cast<int>(left)) &&
                          (deadline.hasExpired() || !capture_->Connected()))) {
            return;
        }
    }
}

bool CompositedScreen::MayBeOurs(ScreenPoint at) {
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

bool CompositedScreen::CoveredAroundCursor(ScreenPoint at) {
    // After the release, as the drop reads, the frames so far hold the drag's cursor.
    std::optional<ScreenRect> shape = DrawnCursorShape();
    if (shape) {
        dragCursor_ = shape;
    } else {
        shape = dragCursor_;
    }
    if (!shape) {
        return false;  // a cursor of unknown shape may reach far: nothing near it tells
    }
    const int above = at.y + shape->y - kCursorClearance;
    const std::array<ScreenPoint, 3> around{
        {{at.x + shape->x, above}, {at.x, above}, {at.x + shape->Right() - 1, above}}};
    // A scale's filtering mixes each of our pixels with its neighbours: one that
    // matches any of them is ours. Most reads end at the first point.
    auto oursNear = [this](ScreenPoint point, colour::ColorValue shown) {
        const std::array<ScreenPoint, 5> near{{point,
                                               {point.x - 1, point.y},
                                               {point.x + 1, point.y},
                                               {point.x, point.y - 1},
                                               {point.x, point.y + 1}}};
        return std::ranges::any_of(near, [&](ScreenPoint p) {
            const Sample mine = own_.GetDC().Read(p, false);
            return mine.Readable() && !ShowsSomethingElse(mine.colour, shown);
        });
    };
    int compared = 0;
    for (const ScreenPoint point : around) {
        const CapturedSample there = capture_->Peek(point);
        if (there.status != CapturedSample::Status::Read ||
            !own_.GetDC().Read(point, false).Readable()) {
            continue;
        }
        if (oursNear(point, there.colour)) {
            return false;
        }
        ++compared;
    }
    return compared >= 2;
}

Sample CompositedScreen::ReadPixel(ScreenPoint at, bool wantArea) {
    if (!capture_->Available()) {
        return own_.GetDC().Read(at, false);
    }
    if (at == pointer_ && !capture_->PointerPlaceKnown(at)) {
        return {};  // not even our own window's pixel is known to be under it
    }
    // Away from our windows X has nothing of ours to give: the tick saves asking.
    // Another X program's window over ours there shows its own pixel, not our
    // hidden one.
    Sample ours;
    Sample hidden;  // our own pixel where another X window covers it
    if (MayBeOurs(at)) {
        const std::optional<colour::ColorValue> other = own_.ReadOtherWindowOnTop(at);
        if (other) {
            ours = {*other, std::nullopt};
            hidden = own_.GetDC().Read(at, false);
        } else {
            ours = own_.GetDC().Read(at, false);
        }
    }
    TellOwnWindows();
    // During a drag `at` is where the pointer is, and the read keeps the region
    // around it fresh; otherwise it only looks at what was captured.
    const CapturedSample composited =
        capture_->Dragging() && at == pointer_ ? capture_->Read(at) : capture_->Peek(at);
    const bool captured = composited.status == CapturedSample::Status::Read;
    // Where the composited screen still shows the pixel of ours that another X
    // window covers, it is from before that window came (under a resting cursor
    // no frame shows it): the other window's pixel is what shows.
    const bool showsHidden =
        hidden.Readable() && captured && !ShowsSomethingElse(hidden.colour, composited.colour);
    if (ours.Readable() &&
        (showsHidden || !(captured && ShowsSomethingElse(ours.colour, composited.colour)))) {
        if (!hidden.Readable() && at == pointer_ && capture_->Dragging() &&
            CoveredAroundCursor(at)) {
            return {};  // something has come over ours: what shows under the cursor is unknown
        }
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
