#pragma once

// Our own Wayland connection to the compositor, beside Qt's X one: the display,
// pumped from the event loop through socket notifiers (and, for a drop that
// waits, by a poll of its own); the registry, and the globals the capture uses
// (wl_shm, xdg-output, wlr-screencopy, the seat and wlr-virtual-pointer), bound
// as they are announced and dropped as they are withdrawn; and the connection's
// loss, after which it stays down. What it learns goes to its Client, which
// holds the outputs and every object made from these globals.

#include <QByteArray>
#include <cstdint>
#include <memory>

class QSocketNotifier;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct zxdg_output_manager_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;

namespace platform::wayland {

class CompositorConnection {
public:
    // Told from inside libwayland's dispatch, but for Dispatching, Dispatched
    // and ConnectionLost, which come around it.
    class Client {
    public:
        virtual ~Client() = default;
        // A wl_output was announced and bound (at `version`): the client owns it.
        virtual void OutputAnnounced(std::uint32_t name, wl_output* output,
                                     std::uint32_t version) = 0;
        // The global `name` went away: an output's, or one the connection
        // does not hold.
        virtual void GlobalWithdrawn(std::uint32_t name) = 0;
        // xdg-output was offered: outputs can be followed through it now.
        virtual void XdgOutputsOffered() = 0;
        // The global is about to go: drop every object made from it.
        virtual void ScreencopyWithdrawing() = 0;
        virtual void PointerWithdrawing() = 0;  // the seat or the virtual pointer manager
        // The connection is about to close: drop every object made through it.
        virtual void Disconnecting() = 0;
        // Around each round of events handled from the socket, successful.
        virtual void Dispatching() = 0;
        virtual void Dispatched() = 0;
        // The connection ended (the compositor quit or broke it). Told once.
        virtual void ConnectionLost() = 0;
    };

    // Connects to the display `name` (a socket name or path). An empty name,
    // or one no compositor answers, leaves it not connected. `client` outlives it.
    CompositorConnection(const QByteArray& name, Client& client);
    // The client must have dropped its objects before.
    ~CompositorConnection();
    CompositorConnection(const CompositorConnection&) = delete;
    CompositorConnection& operator=(const CompositorConnection&) = delete;

    // False from the moment the compositor closed or broke the connection.
    [[nodiscard]] bool Connected() const { return display_ != nullptr; }
    // The compositor has answered which globals and outputs it has.
    [[nodiscard]] bool Initialised() const { return initialised_; }

    // Each null where not offered, withdrawn or lost.
    [[nodiscard]] wl_shm* Shm() const { return shm_; }
    [[nodiscard]] zxdg_output_manager_v1* XdgOutputs() const { return xdgOutputs_; }
    [[nodiscard]] zwlr_screencopy_manager_v1* Screencopy() const { return screencopy_; }
    [[nodiscard]] std::uint32_t ScreencopyVersion() const { return screencopyVersion_; }
    [[nodiscard]] wl_seat* Seat() const { return seat_; }
    [[nodiscard]] zwlr_virtual_pointer_manager_v1* PointerManager() const {
        return pointerManager_;
    }

    // Sends what was asked; where the socket is full, goes on once it drains.
    void Flush();
    // Waits up to `timeoutMs` for the compositor to send something and handles
    // it, outside the event loop. False when nothing came or the connection is gone.
    bool WaitForEvents(int timeoutMs);

private:
    struct Listeners;
    friend struct Listeners;

    void OnReadable();
    void Lose();
    void ReleaseGlobals();
    void AddGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
    void RemoveGlobal(std::uint32_t name);
    void SyncDone(int stage);

    Client& client_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    bool initialised_ = false;

    wl_shm* shm_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    std::uint32_t screencopyVersion_ = 0;
    std::uint32_t screencopyName_ = 0;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatName_ = 0;
    zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
    std::uint32_t pointerManagerName_ = 0;
};

}  // namespace platform::wayland
