#include "topmost.h"

#include <QWidget>
#include <QWindow>

namespace platform {

void MakeTopmost(QWidget& window) {
    // Before the window is shown the flag is simply part of its creation. Once
    // shown, QWidget::setWindowFlag would recreate the native window, so the
    // flag goes to the existing one instead.
    if (QWindow* handle = window.windowHandle(); handle != nullptr && window.isVisible()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, true);
    } else {
        window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
}

}  // namespace platform
