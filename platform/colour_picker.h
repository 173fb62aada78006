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

class ColourPicker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks the desktop for one colour, with the dialog parented to the X window
    // `parent`. Does nothing while a request is still open; exactly one of the
    // signals below ends each request that did start.
    virtual void Pick(std::uint32_t parent) = 0;
    [[nodiscard]] virtual bool RequestOpen() const = 0;

signals:
    void Picked(colour::ColorValue colour);
    // The user closed the picker without a colour.
    void Cancelled();
    // No picker answered, or it answered with an error.
    void Failed();
};

}  // namespace platform
