#pragma once

// Where the magnifier has been and the screen may still show its picture: a
// window that it uncovers keeps the magnifier's old pixels until its program
// repaints them (a window without a background gets nothing from the server
// meanwhile), and a read there would pick a cell of the magnifier. A place is
// covered from the moment the magnifier leaves it until the screen's repaint
// watch reports it drawn after that moment.

#include <QRegion>
#include <vector>

#include "platform/pixel_area.h"
#include "platform/repaint_watch.h"

namespace picking {

class LeftBehind {
public:
    using Mark = platform::RepaintWatch::Mark;

    // The magnifier leaves `place` with requests after `mark`.
    void Leave(const platform::ScreenRect& place, Mark mark);
    // `rect` was drawn after every request before `after`.
    void Repainted(const platform::ScreenRect& rect, Mark after);

    [[nodiscard]] bool Covers(platform::ScreenPoint point) const;
    [[nodiscard]] bool Empty() const { return left_.empty(); }

private:
    struct Left {
        QRegion region;
        Mark mark = 0;
    };
    // Oldest first, so the marks rise along it. Once a repaint has come after
    // a mark, every later repaint comes after it too: those places are kept as one.
    std::vector<Left> left_;
};

}  // namespace picking
