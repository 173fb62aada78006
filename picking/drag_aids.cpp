#include "drag_aids.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

#include "drag_flag.h"
#include "magnifier.h"
#include "platform/geometry.h"
#include "platform/repaint_watch.h"
#include "platform/widgets/picture_box.h"

namespace picking {

DragAids::DragAids(platform::Screen& screen, platform::PictureBox& arrowBox, QWidget& window,
                   const DragFlag& drag, platform::RepaintWatcher watchRepaints)
    : QObject(&window),
      screen_(screen),
      arrowBox_(arrowBox),
      window_(window),
      drag_(drag),
      watchRepaints_(std::move(watchRepaints)),
      magnifier_(new Magnifier(&window)),
      magnifierWanted_(qEnvironmentVariable("TINTOVO_MAGNIFIER") != QLatin1String("off")) {}

DragAids::~DragAids() = default;

void DragAids::Begin() {
    if (!screen_.CanReadArea()) {
        return;
    }
    onThisDrag_ = true;
    cameFrom_.reset();
    const qreal ratio = arrowBox_.devicePixelRatioF();
    const QCursor arrow = arrowBox_.MouseIcon(ratio);
    pointer_ = {arrow.pixmap().width(), arrow.pixmap().height(), arrow.hotSpot().x(),
                arrow.hotSpot().y()};
    size_ = magnifier_->SizeFor(ratio);
    monitors_.clear();
    for (const QScreen* monitor : QGuiApplication::screens()) {
        monitors_.push_back(platform::ToPhysical(monitor->geometry(), *monitor));
    }
    const QScreen* own = window_.screen();
    windowRect_ = own != nullptr ? platform::ToPhysical(window_.frameGeometry(), *own)
                                 : platform::ScreenRect{};
    clientRect_ =
        own != nullptr ? platform::ToPhysical(window_.geometry(), *own) : platform::ScreenRect{};
    // Asked of the server at the first drag that shows the magnifier, not at start-up.
    if (!askedForRepaints_) {
        askedForRepaints_ = true;
        platform::RepaintWatching watching =
            watchRepaints_ ? watchRepaints_([this](const platform::ScreenRect& rect,
                                                   platform::RepaintWatch::Mark after) {
                Repainted(rect, after);
            })
                           : platform::RepaintWatching{};
        repaints_ = std::move(watching.watch);
        // Where nothing would tell when the places it leaves are repainted,
        // their old pictures would be picked: no magnifier.
        magnifierOn_ = magnifierWanted_ && (repaints_ || !watching.oldPicturesStay);
    }
    if (repaints_) {
        repaints_->Watch(true);
    }
}

bool DragAids::Active() const { return drag_.UnderWay() && onThisDrag_; }

bool DragAids::MagnifierCovers(platform::ScreenPoint at) const {
    return magnifier_->isVisible() && place_.Contains(at);
}

bool DragAids::Refused(platform::ScreenPoint at) const {
    return MagnifierCovers(at) || left_.Covers(at);
}

platform::Sample DragAids::Read(const platform::ScreenDC& dc, platform::ScreenPoint at,
                                platform::ReadKind kind) const {
    if (Active() && MagnifierCovers(at)) {
        return {};
    }
    return WithoutLeftBehind(dc.Read(at, kind, Active() && magnifierOn_), at);
}

platform::Sample DragAids::WithoutLeftBehind(platform::Sample sample,
                                             platform::ScreenPoint at) const {
    if (left_.Empty()) {
        return sample;
    }
    if (left_.Covers(at)) {
        sample.colour = platform::kInvalidPixel;
    }
    if (sample.area) {
        for (int dy = -platform::kAreaRadius; dy <= platform::kAreaRadius; ++dy) {
            for (int dx = -platform::kAreaRadius; dx <= platform::kAreaRadius; ++dx) {
                if (left_.Covers({at.x + dx, at.y + dy})) {
                    sample.area->Set(dx, dy, platform::kInvalidPixel);
                }
            }
        }
    }
    return sample;
}

void DragAids::Follow(platform::ScreenPoint at, const platform::Sample& sample,
                      colour::ColorValue picked) {
    if (!Active() || !magnifierOn_) {
        return;
    }
    const platform::PixelArea area = sample.area.value_or(platform::PixelArea::Unread(at));
    // Over the window manager's frame (a title bar) it shows, clear of the frame.
    if (clientRect_.Contains(area.centre)) {
        HideMagnifier();
        return;
    }
    // A pointer at rest costs nothing more.
    if (magnifier_->isVisible() && area == magnifier_->Shown() &&
        picked == magnifier_->ShownColour()) {
        return;
    }
    // Nothing read there: off the screen, or on another X screen. Under the
    // magnifier itself the read is refused, and the magnifier goes off the
    // pointer; where it was, the read is refused, and it shows so.
    // A move of more than the pointer's size in one tick is a jump, which may well come back.
    const bool jumped = cameFrom_ && (std::abs(cameFrom_->x - at.x) > pointer_.width ||
                                      std::abs(cameFrom_->y - at.y) > pointer_.height);
    const std::optional<platform::ScreenRect> current =
        magnifier_->isVisible() || offForRead_ ? std::optional(place_) : std::nullopt;
    const auto place = area.At(0, 0) == platform::kInvalidPixel && !Refused(area.centre)
                           ? std::nullopt
                           : PlaceMagnifier(area.centre, pointer_, size_, monitors_, windowRect_,
                                            current, jumped ? cameFrom_ : std::nullopt);
    cameFrom_ = at;
    if (!place) {
        HideMagnifier();
        return;
    }
    const bool wasOver = MagnifierCovers(area.centre);
    if (magnifier_->isVisible() && *place != place_) {
        LeaveMagnifiersPlace();
    }
    // Off the pointer at once. Where repaints are reported, it is taken off
    // the screen and shown at its new place with the read that comes once the
    // place is repainted: a move would bring Qt a report of the new place,
    // which Qt checks with a round trip before the repaint's report is heard.
    // Elsewhere it moves with what it showed.
    offForRead_ = wasOver && repaints_;
    if (offForRead_) {
        magnifier_->hide();
    } else if (wasOver) {
        magnifier_->MoveTo(*place);
    } else {
        magnifier_->Show(area, picked, *place, size_);
    }
    place_ = *place;
    screen_.OverlayAt(MagnifierCover());
    refusedAt_ = Refused(area.centre) ? std::optional(area.centre) : std::nullopt;
    if (!refusedAt_ || (earlyRead_ && earlyRead_->read.at != *refusedAt_)) {
        earlyRead_.reset();
    }
    if (wasOver && refusedAt_ && repaints_) {
        ReadWhereItWas(*refusedAt_);
    }
}

void DragAids::ReadWhereItWas(platform::ScreenPoint at) {
    // After the requests that took the magnifier off, on the same connection:
    // the server carries out the read once it has painted every background
    // that they uncovered, and reports those repaints before it answers.
    const platform::RepaintWatch::Mark before = repaints_->MarkNow();
    const platform::ScreenDC dc = screen_.GetDC();
    earlyRead_ = EarlyRead{{at, dc.Read(at, platform::ReadKind::Drag, true)}, before};
}

void DragAids::End() {
    if (!onThisDrag_) {
        return;
    }
    onThisDrag_ = false;
    refusedAt_.reset();
    earlyRead_.reset();
    HideMagnifier();
    if (repaints_ && left_.Empty()) {
        repaints_->Watch(false);
    }
}

void DragAids::HideMagnifier() {
    offForRead_ = false;
    if (magnifier_->isVisible()) {
        LeaveMagnifiersPlace();
        magnifier_->hide();
        screen_.OverlayAt({});
    }
}

void DragAids::LeaveMagnifiersPlace() {
    if (!repaints_) {
        return;
    }
    left_.Leave(MagnifierCover(), repaints_->MarkNow());
}

platform::ScreenRect DragAids::MagnifierCover() const {
    const QScreen* on = magnifier_->screen();
    const platform::ScreenRect window =
        on != nullptr ? platform::ToPhysical(magnifier_->geometry(), *on) : place_;
    return place_.United(window);
}

void DragAids::Repainted(const platform::ScreenRect& rect, platform::RepaintWatch::Mark after) {
    left_.Repainted(rect, after);
    // Drawn after the read as the magnifier went: that read may hold what was there before.
    if (earlyRead_ && !platform::AtOrAfter(earlyRead_->before, after)) {
        earlyRead_.reset();
    }
    if (Active() && refusedAt_ && !Refused(*refusedAt_)) {
        refusedAt_.reset();
        // Every repaint so far came before that read: what it found is there
        // now, but for the places still left behind.
        if (earlyRead_ && earlyRead_->read.sample.Readable()) {
            const UncoveredRead& read = earlyRead_->read;
            uncoveredRead_ = UncoveredRead{read.at, WithoutLeftBehind(read.sample, read.at)};
        }
        earlyRead_.reset();
        emit Uncovered();
        uncoveredRead_.reset();
    }
    // Nothing left to watch once the drag is over and all it left is repainted.
    if (!Active() && left_.Empty()) {
        repaints_->Watch(false);
    }
}

}  // namespace picking
