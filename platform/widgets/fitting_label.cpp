#include "fitting_label.h"

#include <QFontMetricsF>
#include <QLabel>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int kNarrowest = 50;  // percent; a caption this tight is not one to fit

// The caption's extent, its ink as well as its advance.
qreal WidthOf(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
}

}  // namespace

void NarrowToFit(QLabel& label) {
    const QString text = label.text();
    const qreal room = label.contentsRect().width() - 2 * label.margin();
    QFont font = label.font();
    const qreal width = WidthOf(font, text);
    if (text.isEmpty() || width <= room) {
        return;
    }
    int stretch = static_cast<int>(std::floor(100 * room / width));
    font.setStretch(stretch);
    while (stretch > kNarrowest && WidthOf(font, text) > room) {
        font.setStretch(--stretch);
    }
    label.setFont(font);
}

}  // namespace platform
