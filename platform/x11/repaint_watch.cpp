// The repaint watch on Qt's own X connection: a DAMAGE object on the root
// window, which hears of every drawing on the screen. On the same connection
// as the magnifier's own requests, each report's request number tells whether
// the drawing came after the magnifier moved away.
#include "repaint_watch.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "reply.h"

namespace platform {

namespace {

class X11RepaintWatch final : public RepaintWatch, public QAbstractNativeEventFilter {
public:
    X11RepaintWatch(xcb_connection_t* connection, xcb_window_t root, std::uint8_t firstEvent,
                    Repainted repainted)
        : connection_(connection),
          root_(root),
          notify_(static_cast<std::uint8_t>(firstEvent + XCB_DAMAGE_NOTIFY)),
          repainted_(std::move(repainted)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11RepaintWatch() override {
        Watch(false);
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    X11RepaintWatch(const X11RepaintWatch&) = delete;
    X11RepaintWatch& operator=(const X11RepaintWatch&) = delete;

    void Watch(bool on) override {
        if (on == (damage_ != 0)) {
            return;
        }
        if (on) {
            damage_ = xcb_generate_id(connection_);
            // Every drawing reported as it happens, with no need to acknowledge it.
            xcb_damage_create(connection_, damage_, root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        } else {
            xcb_damage_destroy(connection_, damage_);
            damage_ = 0;
        }
        xcb_flush(connection_);
    }

    Mark MarkNow() override { return xcb_no_operation(connection_).sequence; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (damage_ == 0 || eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != notify_) {
            return false;
        }
        const auto* notify = static_cast<const xcb_damage_notify_event_t*>(message);
        if (notify->damage != damage_) {
            return false;
        }
        // The event's request number is the last of ours that the server had
        // carried out when the drawing happened.
        repainted_({notify->area.x, notify->area.y, notify->area.width, notify->area.height},
                   event->full_sequence);
        return true;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::uint8_t notify_;
    Repainted repainted_;
    xcb_damage_damage_t damage_ = 0;
};

}  // namespace

std::unique_ptr<RepaintWatch> WatchRootRepaints(X11Connection& x,
                                                RepaintWatch::Repainted repainted) {
    xcb_connection_t* connection = x.Get();
    if (connection == nullptr) {
        return nullptr;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    // The extension answers nothing else until its version has been asked.
    if (damage == nullptr || damage->present == 0 ||
        !TakeReply(xcb_damage_query_version_reply, connection,
                   xcb_damage_query_version(connection, 1, 1))) {
        return nullptr;
    }
    return std::make_unique<X11RepaintWatch>(connection, x.RootOf(x.DefaultScreen()).window,
                                             damage->first_event, std::move(repainted));
}

}  // namespace platform
