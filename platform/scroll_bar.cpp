#include "scroll_bar.h"

namespace platform {

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setRange(0, 255);
    setSingleStep(1);
    setPageStep(10);
    // Qt's scroll bars skip the Tab chain by default; these sliders are part of it.
    setFocusPolicy(Qt::StrongFocus);

    // While tracking, a drag step emits sliderMoved and then valueChanged with
    // the thumb still down; the release emits only sliderReleased.
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (isSliderDown()) {
            emit Scroll();
        } else {
            emit Change();
        }
    });
    connect(this, &QAbstractSlider::sliderReleased, this, &ScrollBar::Change);
}

}  // namespace platform
