// Picking where X cannot read the screen (an X11 program on a Wayland desktop):
// our own window is still read exactly, and a drop anywhere else has asked the
// desktop's colour picker (Picture1_MouseUp), whose answer lands here.
#include <QString>

#include "platform/colour_picker.h"
#include "platform/message_box.h"
#include "platform/picture_box.h"
#include "platform/screen.h"
#include "window/form1.h"

namespace {

const char* const kNoPickerText =
    "No colour picker answered: picking outside this window on a Wayland desktop needs the "
    "desktop's portal backend (such as xdg-desktop-portal-gnome, -kde or -wlr), and the "
    "sliders and strips still work.";

}  // namespace

// As if the drag had ended over that pixel: a last tick samples it, then the drop.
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
    if (!isVisible() || toldNoPicker_) {
        return;
    }
    toldNoPicker_ = true;
    platform::ShowNotice(this, windowTitle(), QString::fromLatin1(kNoPickerText))
        ->setObjectName(QStringLiteral("NoColourPicker"));
}

void Form1::ShowPickedColour(colour::ColorValue colour) {
    if (colour != PicColorDis->BackColor()) {
        PicColorDis->SetBackColor(colour);
    }
    FollowSwatch();
}

bool Form1::PickOwnWindowPixel() {
    const colour::ColorValue pixel = PixelUnderPointer();
    if (pixel == platform::kInvalidPixel) {
        return false;
    }
    ShowPickedColour(pixel);
    return true;
}
