// The pick gestures and the life of a drag: the press, the ticks, the drop, a
// release that never comes, and the strip clicks.
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstdint>

#include "colour/number_text.h"
#include "picking/pick_state.h"
#include "platform/colour_picker.h"
#include "platform/geometry.h"
#include "platform/screen.h"
#include "platform/widgets/picture_box.h"
#include "window/form1.h"
#include "window/readout_text.h"

namespace picking {

void PickState::BeginDrag() {
    lostRelease.Reset();
    if (!drag.underWay_) {
        drag.underWay_ = true;
        screen.BeginDrag();
    }
    aids.Begin();
    keys.Begin();
}

// Runs at every drop, a second button's release after the drag too; only the
// end of a drag under way is told on.
void PickState::EndDrag() {
    lostRelease.Reset();
    if (!drag.underWay_) {
        return;
    }
    drag.underWay_ = false;
    keys.End();
    aids.End();
    screen.EndDrag();
}

// Whether `at` (X's root pixels) lies on `box`: a release on the arrow's
// own box is a click on the arrow.
bool Covers(const QWidget& box, platform::ScreenPoint at) {
    const QScreen* screen = box.screen();
    return screen != nullptr &&
           platform::ToPhysical(QRect(box.mapToGlobal(QPoint(0, 0)), box.size()), *screen)
               .Contains(at);
}

}  // namespace picking

void Form1::PickStateDeleter::operator()(picking::PickState* state) const { delete state; }

void Form1::MakePickState() {
    pick_.reset(new picking::PickState(screen_, *Picture1, *this, watchRepaints_));
    // Space or Return on the arrow: a press, and again a release, with no button.
    connect(&pick_->keys, &picking::KeyboardDrag::Lift, this,
            [this] { Picture1_MouseDown(Qt::NoButton); });
    connect(&pick_->keys, &picking::KeyboardDrag::Drop, this,
            [this] { Picture1_MouseUp(Qt::NoButton); });
    // Its grabs gone, the drag has no key or click left to end it where the
    // user means: it ends picking nothing, and the window shows again the
    // colour from before the drag.
    connect(&pick_->keys, &picking::KeyboardDrag::Lost, this, [this] {
        ++pick_->arrowEvents;
        EndDrag();
        ShowPickedColour(pick_->colourBeforeDrag);
        UpdateRelated = true;
    });
    // At once, from within X's event processing: a queued call would wait
    // behind the magnifier's repaint. Inside a sample's event pass the tick
    // refuses to nest, and the next tick reads it.
    connect(
        &pick_->aids, &picking::DragAids::Uncovered, this,
        [this] {
            if (pick_->Dragging()) {
                Timer1_Timer();
            }
        },
        Qt::DirectConnection);
}

// Pressing any button on the arrow lifts it out of its box and turns it into
// the pointer; from then on every tick samples the pixel under its tip. The
// implicit pointer grab of the press sends the release here wherever it happens.
void Form1::Picture1_MouseDown(Qt::MouseButton) {
    ++pick_->arrowEvents;
    if (!pick_->Dragging()) {
        pick_->colourBeforeDrag = PicColorDis->BackColor();
        pick_->asked = {};  // a new drag: the desktop's answer to an older drop is stale
    }
    Picture1->ClearPicture();
    Picture1->UseCustomPointer(true);
    UpdateRelated = false;
    Timer1->start();
    pick_->BeginDrag();
}

void Form1::Timer1_Timer() {
    picking::PickState& pick = *pick_;
    // A release and a new press handled inside a sample's event pass restart
    // the timer, whose tick would otherwise start a second sample inside the first.
    if (pick.sampling) {
        return;
    }
    SampleScreen();
    // The drag may have ended inside the sample's event pass.
    if (!pick.Dragging()) {
        return;
    }
    const picking::Reading read = pick.lastRead;
    pick.aids.Follow(read.cursor.at, read.sample, PicColorDis->BackColor());
    // Run whether or not the pixel could be read, after the event pass, so that
    // a release that was queued has run already. A drag that the keys hold has
    // no button to lose.
    const bool held = read.cursor.buttonsHeld || pick.keys.Holding();
    const auto lost = pick.lostRelease.Tick(pick.arrowEvents, held,
                                            picking::LostRelease::Clock::now(), read.sample.colour);
    if (!lost) {
        return;
    }
    // Dropped as the release would have, with the colour read where the user let go.
    ++pick.arrowEvents;
    const bool readThere = *lost != platform::kInvalidPixel;
    if (readThere) {
        ShowPickedColour(*lost);
    }
    DropOrAskTheDesktop(readThere);
}

// Every release drops the arrow, including a second button's after the drag ended.
void Form1::Picture1_MouseUp(Qt::MouseButton) {
    ++pick_->arrowEvents;
    // Where the screen captures asynchronously, the last tick may have read
    // somewhere else (a quick flick) or not yet: the drop reads the pixel under
    // the hot spot, waiting for it. A click on the arrow drops as everywhere.
    const bool readAtDrop = pick_->Dragging() && screen_.CapturesAsynchronously() &&
                            !picking::Covers(*Picture1, screen_.GetCursorPos().at);
    if (screen_.Reaches() == platform::Reach::Everywhere && !readAtDrop) {
        DropArrow();
        return;
    }
    // Only our own windows can be read: the pixel at the release, if it is ours.
    const platform::Sample sample =
        readAtDrop ? picking::ReadAtDrop(*pick_).sample : picking::ReadUnderPointer(*pick_).sample;
    if (sample.Readable()) {
        ShowPickedColour(sample.colour);
    }
    DropOrAskTheDesktop(sample.Readable());
}

// Where only our own windows can be read, or the screen captures asynchronously,
// a drop whose pixel could not be read asks the desktop's picker instead, and
// its answer finishes the drop (picking/desktop_picker.cpp); everywhere else the
// swatch's colour is dropped.
void Form1::DropOrAskTheDesktop(bool pixelRead) {
    if (pixelRead || desktopPicker_ == nullptr ||
        (screen_.Reaches() == platform::Reach::Everywhere && !screen_.CapturesAsynchronously())) {
        DropArrow();
        return;
    }
    EndDrag();
    // The late release of a drag whose lost release asked already: the same drop.
    if (pick_->asked != platform::PickRequest{} && desktopPicker_->RequestOpen()) {
        return;
    }
    // Until the desktop answers, the window shows what it showed before the drag,
    // not the last pixel of our own window that the pointer crossed on its way out.
    ShowPickedColour(pick_->colourBeforeDrag);
    UpdateRelated = true;
    pick_->asked = desktopPicker_->Pick(static_cast<std::uint32_t>(winId()));
}

void Form1::DropArrow() {
    const colour::ChannelTexts texts = colour::ChannelTextsOf(PicColorDis->BackColor());
    EndDrag();
    // A release that runs inside a sample's event pass comes after the swatch
    // took the new pixel but before the sliders followed it. They follow now:
    // after the pass their writes to the readouts would undo what the user
    // did there meanwhile, such as a word selected in Text1.
    FollowSliders();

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
    pick_->EndDrag();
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
