#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstdint>

#include "colour/number_text.h"
#include "picking/drag_aids.h"
#include "platform/colour_picker.h"
#include "platform/picture_box.h"
#include "platform/screen.h"
#include "window/form1.h"
#include "window/readout_text.h"

// Pressing any button on the arrow lifts it out of its box and turns it into
// the pointer; from then on every tick samples the pixel under its tip. The
// implicit pointer grab of the press sends the release here wherever it happens.
void Form1::Picture1_MouseDown(Qt::MouseButton) {
    ++arrowEvents_;
    Picture1->ClearPicture();
    Picture1->UseCustomPointer(true);
    UpdateRelated = false;
    Timer1->start();
    aids_->Begin();
}

void Form1::Timer1_Timer() {
    // A release and a new press handled inside a sample's event pass restart
    // the timer, whose tick would otherwise start a second sample inside the first.
    if (!sampling_) {
        SampleScreen();
        aids_->Follow();
    }
}

// Every release drops the arrow, including a second button's after the drag ended.
// Where only our own window can be read, a drop anywhere else asks the desktop's
// picker instead, and its answer finishes the drop (picking/desktop_picker.cpp).
void Form1::Picture1_MouseUp(Qt::MouseButton) {
    ++arrowEvents_;
    if (desktopPicker_ != nullptr && !PickOwnWindowPixel()) {
        EndDrag();
        UpdateRelated = true;
        desktopPicker_->Pick(static_cast<std::uint32_t>(winId()));
        return;
    }
    DropArrow();
}

void Form1::DropArrow() {
    const colour::ChannelTexts texts = colour::ChannelTextsOf(PicColorDis->BackColor());
    EndDrag();

    window::CorrectReadout(*Text1, colour::RgbReadout(texts));
    window::CorrectReadout(*Text2, colour::HtmlReadout(texts));
    // Compared as numbers: "0255" stays, letters are replaced.
    if (!colour::IsSameNumber(Text3->text().toStdString(), PicColorDis->BackColor())) {
        window::WriteReadout(*Text3, colour::LongReadout(PicColorDis->BackColor()));
    }

    PushHeldColor(PicColorDis->BackColor());
    DrawHeldColors();
    UpdateRelated = true;
    DrawRelatedColors(PicColorDis->BackColor());
}

void Form1::EndDrag() {
    Timer1->stop();
    aids_->End();
    Picture1->UseCustomPointer(false);
    Picture1->SetPicture(picture2->pixmap());
}

// The pointer is over the strip, so the sample is the swatch that was clicked.
// UpdateRelated stays true: the related strip follows the picked colour.
void Form1::HoldColors_Click() {
    SampleScreen();
    PushHeldColor(PicColorDis->BackColor());
    DrawHeldColors();
}

// The related strip keeps its run of shades, so shade after shade can be picked.
void Form1::RelatedColors_Click() {
    UpdateRelated = false;
    SampleScreen();
    PushHeldColor(PicColorDis->BackColor());
    DrawHeldColors();
    UpdateRelated = true;
}

// When the pointer grab breaks (the window manager restarts, the window is
// minimised, a dialog opens mid-drag) the release never comes. A drag whose
// pointer queries have found no button held, with no press or release since,
// for kReleaseLostAfter is dropped as the release would have. Run after the
// tick's event pass, so a release that was queued has run already. The wait is
// there because the server can report the button up a moment before Qt's event
// thread has handed the release on; a release that is merely late must not drop
// twice.
void Form1::DropIfReleaseLost(long arrowEventsBefore) {
    if (!Timer1->isActive() || arrowEvents_ != arrowEventsBefore || screen_.ButtonsHeld()) {
        releaseMissingSince_.reset();
        return;
    }
    if (!releaseMissingSince_ || releaseMissingSince_->arrowEvents != arrowEvents_) {
        releaseMissingSince_ = ReleaseMissing{arrowEvents_, {}};
        releaseMissingSince_->clock.start();
        return;
    }
    if (releaseMissingSince_->clock.elapsed() >= kReleaseLostAfter.count()) {
        releaseMissingSince_.reset();
        Picture1_MouseUp(Qt::NoButton);
    }
}
