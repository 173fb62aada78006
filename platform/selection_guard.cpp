#include "selection_guard.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace platform {

namespace {

struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

// xcb_send_event always sends 32 bytes; the event structs are shorter.
template <class Event>
std::array<char, 32> Padded(const Event& event) {
    static_assert(sizeof(Event) <= 32);
    std::array<char, 32> bytes{};
    std::memcpy(bytes.data(), &event, sizeof event);
    return bytes;
}

class SelectionGuard final : public QAbstractNativeEventFilter {
public:
    explicit SelectionGuard(xcb_connection_t* connection) : c_(connection) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) {
            return false;
        }
        const auto& request = *static_cast<const xcb_selection_request_event_t*>(message);
        if (IsEndOfHold(*event, request)) {
            Release();
            return true;
        }
        if (!IsMultipleForUs(request)) {
            return false;
        }
        Hold();
        if (WellFormed(request)) {
            // Qt reads the property again right after this returns. The hold
            // keeps other clients from rewriting it in between, and lasts
            // until the marker sent now comes back, after Qt's read.
            SendEndOfHold(request);
            return false;
        }
        Release();
        Refuse(request);
        return true;
    }

private:
    void InternAtoms() {
        constexpr std::array<std::string_view, 3> names{"CLIPBOARD", "MULTIPLE", "ATOM_PAIR"};
        std::array<xcb_intern_atom_cookie_t, 3> cookies{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(names[i].size()),
                                         names[i].data());
        }
        std::array<xcb_atom_t, 3> atoms{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const ReplyPtr<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(c_, cookies[i], nullptr));
            atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        clipboard_ = atoms[0];
        multiple_ = atoms[1];
        atomPair_ = atoms[2];
        interned_ = true;
    }

    bool IsMultipleForUs(const xcb_selection_request_event_t& request) {
        if (!interned_) {
            InternAtoms();
        }
        return multiple_ != XCB_ATOM_NONE && request.target == multiple_ &&
               (request.selection == XCB_ATOM_PRIMARY || request.selection == clipboard_);
    }

    // The ICCCM's form: a non-empty list of (target, property) pairs of atoms.
    bool WellFormed(const xcb_selection_request_event_t& request) {
        if (request.property == XCB_ATOM_NONE) {
            return false;
        }
        // Length 0 asks for the type, the format and the size only.
        const ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_,
                                   xcb_get_property(c_, 0, request.requestor, request.property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                   nullptr));
        constexpr std::uint32_t kPairBytes = 8;
        return reply && reply->type == atomPair_ && reply->format == 32 && reply->bytes_after > 0 &&
               reply->bytes_after % kPairBytes == 0;
    }

    // No conversion happened: property None, as for any malformed request.
    void Refuse(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = XCB_ATOM_NONE;
        // A requestor that has gone already earns no error message.
        const xcb_void_cookie_t sent = xcb_send_event_checked(
            c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, Padded(notify).data());
        xcb_discard_reply(c_, sent.sequence);
        xcb_flush(c_);
    }

    void Hold() {
        if (holds_++ == 0) {
            xcb_grab_server(c_);
        }
    }

    void Release() {
        if (holds_ > 0 && --holds_ == 0) {
            xcb_ungrab_server(c_);
            xcb_flush(c_);
        }
    }

    // A selection request to our own window, with no requestor and no target.
    // Nothing of another client's can reach us while the server is held, and
    // Qt passes selection requests on even while it waits for a clipboard of
    // its own, so this comes back, in order, wherever Qt is.
    void SendEndOfHold(const xcb_selection_request_event_t& request) {
        xcb_selection_request_event_t marker{};
        marker.response_type = XCB_SELECTION_REQUEST;
        marker.owner = request.owner;
        marker.requestor = XCB_WINDOW_NONE;
        marker.selection = request.selection;
        marker.target = XCB_ATOM_NONE;
        marker.property = XCB_ATOM_NONE;
        xcb_send_event(c_, 0, request.owner, XCB_EVENT_MASK_NO_EVENT, Padded(marker).data());
        xcb_flush(c_);
    }

    [[nodiscard]] bool IsEndOfHold(const xcb_generic_event_t& event,
                                   const xcb_selection_request_event_t& request) const {
        constexpr std::uint8_t kSent = 0x80;
        return holds_ > 0 && (event.response_type & kSent) != 0 &&
               request.requestor == XCB_WINDOW_NONE && request.target == XCB_ATOM_NONE;
    }

    xcb_connection_t* c_;
    bool interned_ = false;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t multiple_ = XCB_ATOM_NONE;
    xcb_atom_t atomPair_ = XCB_ATOM_NONE;
    int holds_ = 0;  // requests passed to Qt whose marker has not come back yet
};

}  // namespace

void GuardSelectionRequests() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    // Lives as long as the application.
    static SelectionGuard* guard = nullptr;
    if (guard == nullptr) {
        guard = new SelectionGuard(x11->connection());
        QCoreApplication::instance()->installNativeEventFilter(guard);
    }
}

}  // namespace platform
