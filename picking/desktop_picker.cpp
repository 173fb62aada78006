// The desktop colour picker's answers to a drop that our own screen could not
// read (picking/gestures.cpp asks it).
#include <QString>

#include "picking/pick_state.h"
#include "platform/message_box.h"
#include "window/form1.h"

namespace {

const char* const kNoPickerText =
    "No colour picker answered: picking outside this window on a Wayland desktop needs the "
    "desktop's portal backend (such as xdg-desktop-portal-gnome, -kde or -wlr), and the "
    "sliders and strips still work.";

}  // namespace

// As if the drag had ended over that pixel: the colour becomes current, then the drop.
void Form1::DesktopPicker_Picked(colour::ColorValue colour) {
    if (!isVisible()) {
        return;  // the window closed while the desktop was asking
    }
    UpdateRelated = false;
    ShowPickedColour(colour);
    DropArrow();
}

// Nothing was picked, so nothing changes; the user is told once why.
void Form1::DesktopPicker_Failed() {
    if (!isVisible() || pick_->toldNoPicker) {
        return;
    }
    pick_->toldNoPicker = true;
    platform::ShowNotice(this, windowTitle(), QString::fromLatin1(kNoPickerText))
        ->setObjectName(QStringLiteral("NoColourPicker"));
}
