/*
 * Keeps a Wayland connection running inside Qt's event loop. The constructor connects, asks for
 * the registry and queues a sync; from then on a read notifier, or WaitForEvents with its own
 * poll, leads to OnReadable, which dispatches what arrived. The C callbacks in Listeners carry
 * those events back to AddGlobal, RemoveGlobal and SyncDone, which bind or drop globals and tell
 * the client. A failed round ends in Lose, which tears everything down and leaves display_ null,
 * the state that the other entry points test before they touch the connection.
 */
#include "compositor_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

// The protocol's C callbacks, each passing its event on to the connection.
struct CompositorConnection::Listeners {
    static void Global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        static_cast<CompositorConnection*>(data)->AddGlobal(name, interface, version);
    }
    static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
        static_cast<CompositorConnection*>(data)->RemoveGlobal(name);
    }
    static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

    static void FirstSync(void* data, wl_callback* callback, std::uint32_t) {
        // A wl_callback fires once, and the proxy is ours to destroy.
        wl_callback_destroy(callback);
        static_cast<CompositorConnection*>(data)->SyncDone(1);
    }
    static void SecondSync(void* data, wl_callback* callback, std::uint32_t) {
        wl_callback_destroy(callback);
        static_cast<CompositorConnection*>(data)->SyncDone(2);
    }
    static constexpr wl_callback_listener kFirstSync = {FirstSync};
    static constexpr wl_callback_listener kSecondSync = {SecondSync};

    // Nothing here uses the formats, but libwayland aborts when an event arrives for a null
    // listener entry, so an empty function has to stand in.
    static void ShmFormat(void*, wl_shm*, std::uint32_t) {}
    static constexpr wl_shm_listener kShm = {ShmFormat};

    // With the seat bound at version 1 only the capabilities event can arrive; the name event came
    // with version 2.
    static void SeatCapabilities(void*, wl_seat*, std::uint32_t) {}
    static void SeatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeat = {SeatCapabilities, SeatName};
};

CompositorConnection::CompositorConnection(const QByteArray& name, Client& client)
    : client_(client) {
    // libwayland would fall back to "wayland-0"; a session that names no
    // compositor has none for us.
    if (name.isEmpty()) {
        return;
    }
    display_ = wl_display_connect(name.constData());
    if (display_ == nullptr) {
        return;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
    // The server answers in order, so this callback comes after the announcements of the globals
    // that exist now.
    wl_callback_add_listener(wl_display_sync(display_), &Listeners::kFirstSync, this);

    readable_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    writable_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Write);
    // A socket is writable nearly all the time, so this notifier would fire without end if it
    // stayed on. Flush enables it only while output is stuck.
    writable_->setEnabled(false);
    QObject::connect(writable_.get(), &QSocketNotifier::activated, [this] { Flush(); });
    Flush();
}

CompositorConnection::~CompositorConnection() {
    if (display_ != nullptr) {
        ReleaseGlobals();
        wl_display_disconnect(display_);
    }
}

// Handles one round at most, which need not hold the event the caller waits for. A poll that times
// out or is interrupted gives false, and so does a round that loses the connection.
bool CompositorConnection::WaitForEvents(int timeoutMs) {
    if (display_ == nullptr) {
        return false;
    }
    // The request whose answer is awaited may still sit in libwayland's buffer; without this the
    // wait could run out with nothing sent.
    Flush();
    pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
    // A negative timeout would make poll wait for ever, so -1 becomes 0, a mere look. A hang-up
    // also counts as ready, and OnReadable then finds the error.
    if (poll(&socket, 1, std::max(timeoutMs, 0)) <= 0) {
        return false;
    }
    OnReadable();
    return display_ != nullptr;
}

void CompositorConnection::OnReadable() {
    if (display_ == nullptr) {
        return;
    }
    client_.Dispatching();
    bool failed = false;
    // prepare_read refuses while events are still queued, so these are dispatched first. Once it
    // succeeds, a read must follow; leaving the loop by the break means no read was prepared and
    // none has to be cancelled.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            failed = true;
            break;
        }
    }
    if (!failed) {
        // The socket is readable, so this does not wait; a closed socket fails.
        failed = wl_display_read_events(display_) < 0 ||
                 wl_display_dispatch_pending(display_) < 0 || wl_display_get_error(display_) != 0;
    }
    if (failed) {
        Lose();
        return;
    }
    // Callbacks only queue their requests, such as binds and the second sync. They go out here, or
    // the compositor would not see them until some later flush.
    Flush();
    if (display_ != nullptr) {
        client_.Dispatched();
    }
}

void CompositorConnection::Flush() {
    if (display_ == nullptr) {
        return;
    }
    if (wl_display_flush(display_) >= 0) {
        writable_->setEnabled(false);
    } else if (errno == EAGAIN) {
        writable_->setEnabled(true);  // the socket is full: go on once it drains
    }
    // Any other failure shows as an error on the next read.
}

void CompositorConnection::Lose() {
    if (display_ == nullptr) {
        return;
    }
    // Comes while the display is still open, because the client's objects are proxies that must be
    // destroyed before the disconnect.
    client_.Disconnecting();
    ReleaseGlobals();
    wl_display_disconnect(display_);
    // Cleared before ConnectionLost, so that the client already sees Connected() as false there,
    // and Flush no longer reaches for writable_, which is null from here on.
    display_ = nullptr;
    // Called from their own signal: they go once it has returned.
    readable_->setEnabled(false);
    readable_.release()->deleteLater();
    writable_->setEnabled(false);
    writable_.release()->deleteLater();
    // WaitForEvents still reads display_ after this returns, so the client must not destroy the
    // connection from inside the call.
    client_.ConnectionLost();
}

// Shared by the destructor and Lose, with the display still open. The outputs are missing here
// because the client owns them.
void CompositorConnection::ReleaseGlobals() {
    if (pointerManager_ != nullptr) {
        zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
        pointerManager_ = nullptr;
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
        seat_ = nullptr;
    }
    if (screencopy_ != nullptr) {
        zwlr_screencopy_manager_v1_destroy(screencopy_);
        screencopy_ = nullptr;
    }
    if (xdgOutputs_ != nullptr) {
        zxdg_output_manager_v1_destroy(xdgOutputs_);
        xdgOutputs_ = nullptr;
    }
    if (shm_ != nullptr) {
        wl_shm_destroy(shm_);
        shm_ = nullptr;
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
        registry_ = nullptr;
    }
}

void CompositorConnection::AddGlobal(std::uint32_t name, const char* interface,
                                     std::uint32_t version) {
    // Asking for more than the compositor offers is a protocol error that ends the connection, so
    // the lower version wins: with a highest of 4, an offer of 3 binds 3 and an offer of 6 binds
    // 4.
    auto bind = [&](const wl_interface* kind, std::uint32_t highest) {
        return wl_registry_bind(registry_, name, kind, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && shm_ == nullptr) {
        shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        wl_shm_add_listener(shm_, &Listeners::kShm, this);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // No null check as for the other globals: there is one wl_output for each monitor, and
        // each is handed on.
        client_.OutputAnnounced(name, static_cast<wl_output*>(bind(&wl_output_interface, 4)),
                                std::min(version, 4u));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               xdgOutputs_ == nullptr) {
        xdgOutputs_ =
            static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
        // Outputs may have been announced before this global, so the client is told once
        // XdgOutputs() already returns it.
        client_.XdgOutputsOffered();
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               screencopy_ == nullptr) {
        // Must use the same limit as the bind below, since it tells the client which version the
        // proxy speaks.
        screencopyVersion_ = std::min(version, 3u);
        screencopyName_ = name;
        screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
            bind(&zwlr_screencopy_manager_v1_interface, 3));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat_ == nullptr) {
        // The first seat: the one XWayland follows on a single-seat desktop.
        seatName_ = name;
        seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
        wl_seat_add_listener(seat_, &Listeners::kSeat, this);
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 &&
               pointerManager_ == nullptr) {
        pointerManagerName_ = name;
        pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void CompositorConnection::RemoveGlobal(std::uint32_t name) {
    if (screencopy_ != nullptr && name == screencopyName_) {
        // The client drops its objects first, while the manager still exists. The null afterwards
        // lets AddGlobal bind one that is announced later.
        client_.ScreencopyWithdrawing();
        zwlr_screencopy_manager_v1_destroy(screencopy_);
        screencopy_ = nullptr;
        return;
    }
    if (pointerManager_ != nullptr && name == pointerManagerName_) {
        client_.PointerWithdrawing();
        zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
        pointerManager_ = nullptr;
        return;
    }
    if (seat_ != nullptr && name == seatName_) {
        client_.PointerWithdrawing();  // the virtual pointer belonged to that seat
        wl_seat_destroy(seat_);
        seat_ = nullptr;
        return;
    }
    client_.GlobalWithdrawn(name);
}

void CompositorConnection::SyncDone(int stage) {
    if (stage == 1) {
        // Every global is bound; one more round trip brings what each output says.
        wl_callback_add_listener(wl_display_sync(display_), &Listeners::kSecondSync, this);
    } else {
        // Stays true after a loss, so Connected() has to be asked as well.
        initialised_ = true;
    }
}

}  // namespace platform::wayland
