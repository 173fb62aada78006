#include "window_watch.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

class DestroyWatch final : public QAbstractNativeEventFilter {
public:
    explicit DestroyWatch(QWidget& window) : window_(&window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || window_.isNull()) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) {
            return false;
        }
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (!window_->testAttribute(Qt::WA_WState_Created) ||
            destroyed->window != static_cast<xcb_window_t>(window_->winId())) {
            return false;
        }
        // Qt would destroy the window again on the way out, and the server
        // would answer that with an error; nothing is saved, so leave now.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(EXIT_SUCCESS);
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

void QuitWhenWindowDestroyed(QWidget& window) {
    // Lives as long as the application: the program ends with its window.
    static DestroyWatch* watch = nullptr;
    if (watch == nullptr) {
        watch = new DestroyWatch(window);
        QCoreApplication::instance()->installNativeEventFilter(watch);
    }
}

}  // namespace platform
