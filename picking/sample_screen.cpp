// Making a colour current: the sample of the pixel under the pointer, and the
// same steps for a colour that a drop or the desktop's picker brings.
#include <QCoreApplication>
#include <QLineEdit>
#include <QScopedValueRollback>

#include "picking/pick_state.h"
#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "window/form1.h"
#include "window/readout_text.h"

namespace picking {

namespace {

// A drag's reads lead a screen that captures as the pointer moves.
platform::ReadKind KindOfRead(const PickState& pick) {
    return pick.Dragging() ? platform::ReadKind::Drag : platform::ReadKind::Pointer;
}

}  // namespace

Reading ReadUnderPointer(PickState& pick) {
    // Where the magnifier has just gone off the pointer, already read as it went.
    if (const auto& uncovered = pick.aids.ReadOnUncovering()) {
        return {{uncovered->at, true}, uncovered->sample};
    }
    const platform::CursorPos cursor = pick.screen.GetCursorPos();
    // The screen context lives only for this one read.
    const platform::ScreenDC dc = pick.screen.GetDC();
    return {cursor, pick.aids.Read(dc, cursor.at, KindOfRead(pick))};
}

Reading ReadAtDrop(PickState& pick) {
    const platform::CursorPos cursor = pick.screen.GetCursorPos();
    pick.screen.WaitForPixel(cursor.at);
    const platform::ScreenDC dc = pick.screen.GetDC();
    return {cursor, pick.aids.Read(dc, cursor.at, KindOfRead(pick))};
}

}  // namespace picking

namespace {

// The swatch is written only when the colour differs, so a pointer at rest repaints nothing.
void SetSwatch(platform::PictureBox& swatch, colour::ColorValue colour) {
    if (colour != swatch.BackColor()) {
        swatch.SetBackColor(colour);
    }
}

}  // namespace

void Form1::SampleScreen() {
    pick_->lastRead = picking::ReadUnderPointer(*pick_);
    const platform::Sample& sample = pick_->lastRead.sample;
    // No pixel there (outside every monitor, or not ours to read): keep the
    // current colour and everything with it.
    if (!sample.Readable()) {
        // Where only our own windows can be read, a drag that leaves them shows
        // the colour it began with rather than the last of ours it crossed.
        if (pick_->Dragging() && screen_.Reaches() == platform::Reach::OwnWindowsOnly) {
            ShowPickedColour(pick_->colourBeforeDrag);
        }
        return;
    }
    SetSwatch(*PicColorDis, sample.colour);

    // Repaints happen here, and the release that ends a drag may run here too.
    {
        const QScopedValueRollback inSample(pick_->sampling, true);
        QCoreApplication::processEvents();
    }
    FollowSwatch();
}

void Form1::ShowPickedColour(colour::ColorValue colour) {
    SetSwatch(*PicColorDis, colour);
    FollowSwatch();
}

void Form1::FollowSliders() {
    const colour::ColorValue swatch = PicColorDis->BackColor();
    // Each slider that changes runs ApplySliders before the next is set.
    SRed->setValue(colour::ChannelOf(swatch, colour::Channel::Red));
    SGreen->setValue(colour::ChannelOf(swatch, colour::Channel::Green));
    SBlue->setValue(colour::ChannelOf(swatch, colour::Channel::Blue));
}

void Form1::FollowSwatch() {
    FollowSliders();
    const colour::ChannelTexts texts = colour::ChannelTextsOf(PicColorDis->BackColor());
    window::CorrectReadout(*Text1, colour::RgbReadout(texts));
    window::CorrectReadout(*Text2, colour::HtmlReadout(texts));
    window::CorrectReadout(*Text3, colour::LongReadout(PicColorDis->BackColor()));
}
