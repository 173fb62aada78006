#include "selection_guard.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "reply.h"

namespace platform {

namespace {

// What one second's MULTIPLE requests may cost us and the server: one unit a
// request and one a pair. A burst beyond it is refused until the next second.
constexpr int kWorkPerSecond = 4096;
// Larger texts go as plain requests, which Qt sends in parts.
constexpr std::size_t kMostBytes = 64 * 1024;

// xcb_send_event always sends 32 bytes; the event structs are shorter.
template <class Event>
std::array<char, 32> Padded(const Event& event) {
    static_assert(sizeof(Event) <= 32);
    std::array<char, 32> bytes{};
    std::memcpy(bytes.data(), &event, sizeof event);
    return bytes;
}

class WorkBudget {
public:
    [[nodiscard]] bool Take(int units) {
        const auto now = std::chrono::steady_clock::now();
        if (now - since_ >= std::chrono::seconds(1)) {
            since_ = now;
            left_ = kWorkPerSecond;
        }
        if (left_ < units) {
            return false;
        }
        left_ -= units;
        return true;
    }

private:
    std::chrono::steady_clock::time_point since_{};
    int left_ = 0;
};

class SelectionGuard final : public QAbstractNativeEventFilter {
public:
    explicit SelectionGuard(xcb_connection_t* connection)
        : c_(connection),
          idBase_(xcb_get_setup(connection)->resource_id_base),
          idMask_(xcb_get_setup(connection)->resource_id_mask) {}

    // Keeps what we copy as text, so that an answer never asks Qt's clipboard:
    // for a selection another client took meanwhile, Qt hands out an object
    // that would ask that client and wait for it.
    void FollowCopies() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        QObject::connect(clipboard, &QClipboard::changed, qApp, [this, clipboard](auto mode) {
            if (mode != QClipboard::Clipboard && mode != QClipboard::Selection) {
                return;
            }
            const bool ours = mode == QClipboard::Clipboard ? clipboard->ownsClipboard()
                                                            : clipboard->ownsSelection();
            const QMimeData* data = ours ? clipboard->mimeData(mode) : nullptr;
            static_assert(QClipboard::Clipboard == 0 && QClipboard::Selection == 1);
            copies_[mode] =
                data != nullptr && data->hasText() ? std::optional(data->text()) : std::nullopt;
        });
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) {
            return false;
        }
        const auto& request = *static_cast<const xcb_selection_request_event_t*>(message);
        // The server names the owner it found; any other client may send the
        // event itself and name any window, or none.
        if (!IsOurs(request.owner)) {
            return true;
        }
        if (!interned_) {
            InternAtoms();
        }
        if (atoms_[kMultiple] == XCB_ATOM_NONE || request.target != atoms_[kMultiple]) {
            return false;
        }
        AnswerMultiple(request);
        return true;
    }

private:
    enum AtomIndex {
        kClipboard,
        kMultiple,
        kAtomPair,
        kTargets,
        kUtf8String,
        kText,
        kTextPlain,
        kTextPlainUtf8,
        kAtomCount
    };

    void InternAtoms() {
        constexpr std::array<std::string_view, kAtomCount> names{
            "CLIPBOARD",   "MULTIPLE", "ATOM_PAIR",  "TARGETS",
            "UTF8_STRING", "TEXT",     "text/plain", "text/plain;charset=utf-8"};
        std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(names[i].size()),
                                         names[i].data());
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const ReplyPtr<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(c_, cookies[i], nullptr));
            atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        interned_ = true;
    }

    // Every resource this connection makes carries its id base.
    [[nodiscard]] bool IsOurs(xcb_window_t window) const {
        return window != XCB_WINDOW_NONE && (window & ~idMask_) == idBase_;
    }

    // As if each pair had come as a request of its own, from the one read of
    // the list: a client that rewrites it meanwhile changes nothing.
    void AnswerMultiple(const xcb_selection_request_event_t& request) {
        if (request.property == XCB_ATOM_NONE || !budget_.Take(1)) {
            Notify(request, XCB_ATOM_NONE);
            return;
        }
        const std::optional<QString> text = OwnText(request);
        std::optional<std::vector<xcb_atom_t>> pairs;
        if (text) {
            pairs = ReadPairs(request);
        }
        if (!pairs || !budget_.Take(static_cast<int>(pairs->size() / 2))) {
            Notify(request, XCB_ATOM_NONE);
            return;
        }
        bool anyFailed = false;
        for (std::size_t i = 0; i < pairs->size(); i += 2) {
            xcb_atom_t& target = (*pairs)[i];
            xcb_atom_t& property = (*pairs)[i + 1];
            if (property == request.property ||
                !Convert(request.requestor, target, property, *text)) {
                // The ICCCM marks a failed pair with None; requestors read
                // either atom, so both say so.
                target = XCB_ATOM_NONE;
                property = XCB_ATOM_NONE;
                anyFailed = true;
            }
        }
        if (anyFailed) {
            Discard(xcb_change_property_checked(
                c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, atoms_[kAtomPair],
                32, static_cast<std::uint32_t>(pairs->size()), pairs->data()));
        }
        Notify(request, request.property);
    }

    // What we copied to the request's selection, while the server still has
    // the request's owner window own it.
    [[nodiscard]] std::optional<QString> OwnText(const xcb_selection_request_event_t& request) {
        const std::optional<QString>* copy = nullptr;
        if (request.selection == atoms_[kClipboard]) {
            copy = &copies_[QClipboard::Clipboard];
        } else if (request.selection == XCB_ATOM_PRIMARY) {
            copy = &copies_[QClipboard::Selection];
        }
        if (copy == nullptr || !*copy) {
            return std::nullopt;
        }
        const ReplyPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            c_, xcb_get_selection_owner(c_, request.selection), nullptr));
        if (!owner || owner->owner != request.owner) {
            return std::nullopt;
        }
        return *copy;
    }

    // The ICCCM's form: a non-empty list of (target, property) pairs of atoms.
    [[nodiscard]] std::optional<std::vector<xcb_atom_t>> ReadPairs(
        const xcb_selection_request_event_t& request) {
        const ReplyPtr<xcb_get_property_reply_t> reply =
            TakeReply(xcb_get_property_reply, c_,
                      xcb_get_property(c_, 0, request.requestor, request.property,
                                       XCB_GET_PROPERTY_TYPE_ANY, 0, 2 * kMostSelectionPairs));
        if (!reply || reply->type != atoms_[kAtomPair] || reply->format != 32 ||
            reply->bytes_after != 0) {
            return std::nullopt;
        }
        const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const std::uint32_t count = reply->value_len;
        if (count == 0 || count % 2 != 0) {
            return std::nullopt;
        }
        return std::vector<xcb_atom_t>(first, first + count);
    }

    // The forms that Qt offers for text, less TIMESTAMP, which only Qt knows.
    bool Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                 const QString& text) {
        if (target == XCB_ATOM_NONE || property == XCB_ATOM_NONE) {
            return false;
        }
        if (target == atoms_[kTargets]) {
            const std::array<xcb_atom_t, 7> forms{
                atoms_[kTargets], atoms_[kMultiple],  atoms_[kUtf8String],   XCB_ATOM_STRING,
                atoms_[kText],    atoms_[kTextPlain], atoms_[kTextPlainUtf8]};
            Write(requestor, property, XCB_ATOM_ATOM, 32, forms.size(), forms.data());
            return true;
        }
        QByteArray bytes;
        xcb_atom_t type = target;
        if (target == atoms_[kUtf8String] || target == atoms_[kTextPlain] ||
            target == atoms_[kTextPlainUtf8]) {
            bytes = text.toUtf8();
        } else if (target == XCB_ATOM_STRING || target == atoms_[kText]) {
            bytes = text.toLatin1();  // the ICCCM's STRING
            type = XCB_ATOM_STRING;
        } else {
            return false;
        }
        const auto size = static_cast<std::size_t>(bytes.size());
        if (size > kMostBytes) {
            return false;
        }
        Write(requestor, property, type, 8, size, bytes.constData());
        return true;
    }

    void Write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
               std::size_t count, const void* data) {
        Discard(xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, requestor, property, type,
                                            format, static_cast<std::uint32_t>(count), data));
    }

    // Property None: no conversion happened.
    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        Discard(xcb_send_event_checked(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                                       Padded(notify).data()));
        xcb_flush(c_);
    }

    // A requestor that has gone already earns no error message.
    void Discard(xcb_void_cookie_t cookie) { xcb_discard_reply(c_, cookie.sequence); }

    xcb_connection_t* c_;
    std::uint32_t idBase_;
    std::uint32_t idMask_;
    bool interned_ = false;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    WorkBudget budget_;
    std::array<std::optional<QString>, 2> copies_;  // by QClipboard::Mode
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
        guard->FollowCopies();
    }
}

}  // namespace platform
