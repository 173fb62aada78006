#include "composited_screen.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "x11_side.h"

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
    : CompositedScreen(std::make_unique<X11Side>(x), std::move(capture)) {}

CompositedScreen::CompositedScreen(std::unique_ptr<XWaylandSide> x,
                                   std::unique_ptr<DesktopCapture> capture)
    : x_(std::move(x)), capture_(std::move(capture)) {
    capture_->TellCursorShape([this] { return DrawnCursorShape(); });
}

std::optional<ScreenRect> CompositedScreen::DrawnCursorShape() const {
    return buttonsHeld_ ? x_->CursorShape() : std::nullopt;
}

CompositedScreen::~CompositedScreen() = default;

CursorPos CompositedScreen::GetCursorPos() {
    const CursorPos cursor = x_->GetCursorPos();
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

void CompositedScreen::BeginDrag() {
    dragCursor_.reset();
    dropping_ = false;
    // The arrow is over our own window now, which X reads: the cursor drawn into
    // these first captures never covers a pixel that the drag will read from them.
    capture_->BeginDrag(x_->GetCursorPos().at);
}

void CompositedScreen::EndDrag() {
    dropping_ = false;
    capture_->EndDrag();
}

void CompositedScreen::WaitForPixel(ScreenPoint at) {
    const QDeadlineTimer deadline(kDropWait);
    if (capture_->Dragging()) {
        dropping_ = true;
        capture_->AskFreshFrame(at);
    }
    while (capture_->Dragging()) {
        // Each round tells the capture where the pointer is now: a frame
        // composed once the hand has moved on gives the pixel too.
        const ScreenPoint pointer = GetCursorPos().at;
        // Where the hand rests, the read at the drop is the drag's own.
        const bool stillThere = pointer == at;
        if (!stillThere) {
            (void)capture_->Read(pointer);
        }
        if (ReadPixel(at, stillThere ? ReadKind::Drag : ReadKind::Point, false).Readable() &&
            capture_->FreshFrameTaken()) {
            return;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || (!capture_->WaitForDesktop(static_cast<int>(left)) &&
                          (deadline.hasExpired() || !capture_->Connected()))) {
            return;
        }
    }
}

bool CompositedScreen::CoveredAroundCursor(ScreenPoint at) {
    // After the release, as the drop reads, the frames so far hold the drag's cursor.
    // X may show another cursor the moment the button comes up: the drag's own
    // only grows.
    if (const std::optional<ScreenRect> now = DrawnCursorShape()) {
        dragCursor_ = dragCursor_ ? dragCursor_->United(*now) : now;
    }
    const std::optional<ScreenRect> shape = dragCursor_;
    if (!shape) {
        return false;  // a cursor of unknown shape may reach far: nothing near it tells
    }
    const int above = at.y + shape->y - kCursorClearance;
    const std::array<ScreenPoint, 3> around{
        {{at.x + shape->x, above}, {at.x, above}, {at.x + shape->Right() - 1, above}}};
    // A scale's filtering mixes each of our pixels with its neighbours: one that
    // matches any of them is ours. Most reads end at the point itself, whose
    // pixel of ours is read once.
    auto oursNear = [this](ScreenPoint point, colour::ColorValue mine, colour::ColorValue shown) {
        if (!ShowsSomethingElse(mine, shown)) {
            return true;
        }
        const std::array<ScreenPoint, 4> near{{{point.x - 1, point.y},
                                               {point.x + 1, point.y},
                                               {point.x, point.y - 1},
                                               {point.x, point.y + 1}}};
        return std::ranges::any_of(near, [&](ScreenPoint p) {
            const colour::ColorValue neighbour = x_->ReadOwnPixel(p);
            return neighbour != kInvalidPixel && !ShowsSomethingElse(neighbour, shown);
        });
    };
    int compared = 0;
    for (const ScreenPoint point : around) {
        const CapturedSample there = capture_->Peek(point);
        if (there.status != CapturedSample::Status::Read) {
            continue;
        }
        const colour::ColorValue mine = x_->ReadOwnPixel(point);
        if (mine == kInvalidPixel) {
            continue;
        }
        if (oursNear(point, mine, there.colour)) {
            return false;
        }
        ++compared;
    }
    return compared >= 2;
}

Sample CompositedScreen::ReadPixel(ScreenPoint at, ReadKind kind, bool wantArea) {
    if (!capture_->Available()) {
        return {x_->ReadOwnPixel(at), std::nullopt};
    }
    const bool underPointer = kind != ReadKind::Point;
    if (underPointer && !capture_->PointerPlaceKnown(at)) {
        return {};  // not even our own window's pixel is known to be under it
    }
    // The drop decides from the screen as it is after the release, and from
    // X's stacking as of then, both read below once that frame is in.
    if (dropping_ && underPointer && !capture_->FreshFrameTaken()) {
        if (kind == ReadKind::Drag && capture_->Dragging()) {
            (void)capture_->Read(at);  // takes in what has come
        }
        if (!capture_->FreshFrameTaken()) {
            return {};
        }
    }
    // Away from our windows X has nothing of ours to give: the tick saves asking.
    // Another X program's window over ours there shows its own pixel, not our
    // hidden one.
    colour::ColorValue ours = kInvalidPixel;
    colour::ColorValue hidden = kInvalidPixel;  // our own pixel where another X window covers it
    if (x_->MayBeOurs(at)) {
        const std::optional<colour::ColorValue> other = x_->ReadOtherWindowOnTop(at);
        if (other) {
            ours = *other;
            hidden = x_->ReadOwnPixel(at);
        } else {
            ours = x_->ReadOwnPixel(at);
        }
    }
    // A drag's read keeps the region around the pointer fresh; any other read
    // only looks at what was captured.
    const CapturedSample composited =
        kind == ReadKind::Drag && capture_->Dragging() ? capture_->Read(at) : capture_->Peek(at);
    const bool captured = composited.status == CapturedSample::Status::Read;
    // Where the composited screen still shows the pixel of ours that another X
    // window covers, it is from before that window came (under a resting cursor
    // no frame shows it): the other window's pixel is what shows.
    const bool showsHidden =
        hidden != kInvalidPixel && captured && !ShowsSomethingElse(hidden, composited.colour);
    if (ours != kInvalidPixel &&
        (showsHidden || !(captured && ShowsSomethingElse(ours, composited.colour)))) {
        if (hidden == kInvalidPixel && underPointer && capture_->Dragging() &&
            CoveredAroundCursor(at)) {
            return {};  // something has come over ours: what shows under the cursor is unknown
        }
        if (!wantArea || !captured) {
            return {ours, std::nullopt};
        }
        // The area around it as the user sees it, its centre the pixel picked.
        PixelArea area = composited.area;
        area.Set(0, 0, ours);
        return {ours, area};
    }
    if (!captured) {
        return {};
    }
    return {composited.colour, wantArea ? std::optional<PixelArea>(composited.area) : std::nullopt};
}

}  // namespace platform
