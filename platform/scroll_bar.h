#pragma once

#include <QScrollBar>

namespace platform {

// A horizontal scroll bar that raises Scroll for each step of a thumb drag and
// Change for every other change of value (arrows, track, keyboard, a value set
// by the program) plus once when a thumb drag ends. Setting the current value
// again raises nothing.
class ScrollBar final : public QScrollBar {
    Q_OBJECT

public:
    explicit ScrollBar(QWidget* parent);

signals:
    void Change();
    void Scroll();
};

}  // namespace platform
