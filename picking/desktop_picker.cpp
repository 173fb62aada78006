// The desktop colour picker's answers to a drop that our own screen could not
// read (picking/gestures.cpp asks it).
#include <QString>

#include "picking/pick_state.h"
#include "platform/platform_loader.h"
#include "platform/widgets/message_box.h"
#include "window/form1.h"

namespace {

// The notice when nothing outside our window could be read: neither the
// compositor nor the desktop portal's picker.
QString NoPickerText() {
    return QStringLiteral(
               "The screen outside this window could not be read: %1, and no colour picker "
               "could be asked, which needs the desktop portal with its backend (such as "
               "xdg-desktop-portal-gnome, -kde or -wlr). The sliders and strips still work.")
        .arg(QString::fromStdString(platform::WhyTheCompositorCannotBeRead()));
}

}  // namespace

// As if the drag had ended over that pixel: the colour becomes current, then the drop.
void Form1::DesktopPicker_Picked(colour::ColorValue colour, platform::PickRequest request) {
    // The window closed while the desktop was asking, or a newer drag has begun.
    if (!isVisible() || request != pick_->asked) {
        return;
    }
    pick_->asked = {};
    UpdateRelated = false;
    ShowPickedColour(colour);
    DropArrow();
}

// The user ended the desktop's picker: nothing was picked and nothing changes
// (the window shows the colour from before the drag already).
void Form1::DesktopPicker_Cancelled(platform::PickRequest request) {
    if (request == pick_->asked) {
        pick_->asked = {};
    }
}

// A picker that ran and gave no colour changes nothing, like a cancel; only when
// no picker could be asked at all is the user told, once, why.
void Form1::DesktopPicker_Failed(platform::ColourPicker::Failure why,
                                 platform::PickRequest request) {
    if (request != pick_->asked) {
        return;
    }
    pick_->asked = {};
    if (why != platform::ColourPicker::Failure::NoPicker || !isVisible() || pick_->toldNoPicker) {
        return;
    }
    pick_->toldNoPicker = true;
    platform::ShowNotice(this, QStringLiteral("Picking outside this window"), NoPickerText())
        ->setObjectName(QStringLiteral("NoColourPicker"));
}
