#pragma once

// Mouse input through Qt's own input path with timestamps the test chooses, so
// that Qt itself decides which presses make a double-click (QTest's clicks are
// kept apart on purpose and never do).

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

class TimedMouse {
public:
    // Events go to `window`'s native window, which exists once it has been shown.
    explicit TimedMouse(QWidget& window) : window_(window) {}
    TimedMouse(const TimedMouse&) = delete;
    TimedMouse& operator=(const TimedMouse&) = delete;
    // Whatever comes after stands alone again.
    ~TimedMouse() { QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval; }

    // Each event comes 1 ms after the one before, well within the double-click time.
    void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        Send(at, button, button, QEvent::MouseButtonPress);
    }
    void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        Send(at, Qt::NoButton, button, QEvent::MouseButtonRelease);
    }
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        Press(at, button);
        Release(at, button);
    }

private:
    void Send(QPoint at, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type) {
        QWindow* handle = window_.windowHandle();
        qt_handleMouseEvent(handle, at, handle->mapToGlobal(at), held, button, type, {},
                            ++QTest::lastMouseTimestamp);
    }

    QWidget& window_;
};
