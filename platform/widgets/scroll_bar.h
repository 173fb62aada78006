#pragma once

#include <QScrollBar>

namespace platform {

// A horizontal scroll bar that raises Scroll for each step of a thumb drag and
// Change for every other change of value (arrows, track, keyboard, a value set
// by the program) plus once when a thumb drag that moved the value ends.
// Setting the current value again raises nothing. Keys step as on a classic scroll bar: Right and
// Down one step up, Left and Up one down, Page Down and Page Up ten, Home and End the ends.
// With the focus, the thumb shows the style's focus frame, as Qt's classic styles draw it.
class ScrollBar final : public QScrollBar {
    Q_OBJECT

public:
    explicit ScrollBar(QWidget* parent);

signals:
    void Change();
    void Scroll();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int pressedValue_ = 0;  // the value when the thumb was taken
};

}  // namespace platform
