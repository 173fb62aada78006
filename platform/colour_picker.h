#pragma once

// The desktop's own colour picker, for where the program cannot read the screen
// itself (an X11 program on a Wayland desktop). It is interactive: the desktop
// shows its picker, the user clicks a pixel, and the answer comes later through
// the event loop. One D-Bus implementation (the desktop portal) for the program
// and an in-memory one for headless tests.

#include <QObject>
#include <cstdint>

#include "colour/colour_value.h"

namespace platform {

// Names one request, so that an answer can be told from the answer to an older
// drop. Each picker counts them from 1; the default names no request.
struct PickRequest {
    std::uint64_t serial = 0;

    friend constexpr bool operator==(PickRequest, PickRequest) = default;
};

class ColourPicker : public QObject {
    Q_OBJECT

public:
    // Why a request ended without a colour.
    enum class Failure {
        // The picker ran but gave no usable colour: it answered with an error
        // (xdg-desktop-portal-wlr answers Escape so), a malformed answer or a
        // colour out of range, or the portal or the bus went away after taking
        // the request. The user has seen the picker end, or will see the next
        // drop ask again; nothing to say.
        NoColour,
        // No picker could be asked at all: no portal, one without a colour
        // picker, no bus, or a call that failed or took too long. The one
        // failure the user needs to hear about.
        NoPicker,
    };
    Q_ENUM(Failure)

    using QObject::QObject;

    // Asks the desktop for one colour, with the dialog parented to the X window
    // `parent`, and returns the new request. A request still open is closed
    // first and ends with no signal: the desktop's picker covers the screen
    // while it runs, so a new drop means that the old one is dead. Every other
    // request ends with exactly one of the signals below, always emitted from
    // the event loop, never from inside Pick.
    virtual PickRequest Pick(std::uint32_t parent) = 0;
    [[nodiscard]] virtual bool RequestOpen() const = 0;

signals:
    void Picked(colour::ColorValue colour, platform::PickRequest request);
    // The user closed the picker without a colour.
    void Cancelled(platform::PickRequest request);
    void Failed(platform::ColourPicker::Failure why, platform::PickRequest request);
};

}  // namespace platform
