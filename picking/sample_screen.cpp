#include <QCoreApplication>
#include <QLineEdit>
#include <QScopedValueRollback>

#include "platform/picture_box.h"
#include "platform/screen.h"
#include "platform/scroll_bar.h"
#include "window/form1.h"
#include "window/readout_text.h"

void Form1::SampleScreen() {
    const QScopedValueRollback inSample(sampling_, true);
    const long arrowEvents = arrowEvents_;

    const colour::ColorValue pixel = PixelUnderPointer();
    // No pixel there (outside every monitor): keep the current colour and everything with it.
    if (pixel == platform::kInvalidPixel) {
        return;
    }
    if (pixel != PicColorDis->BackColor()) {
        PicColorDis->SetBackColor(pixel);
    }

    // Repaints happen here, and the release that ends a drag may run here too.
    QCoreApplication::processEvents();
    DropIfReleaseLost(arrowEvents);
    FollowSwatch();
}

colour::ColorValue Form1::PixelUnderPointer() {
    const platform::ScreenPoint at = screen_.GetCursorPos();
    // The screen context lives only for this one read.
    const platform::ScreenDC dc = screen_.GetDC();
    return dc.GetPixel(at);
}

void Form1::FollowSwatch() {
    const colour::ColorValue sampled = PicColorDis->BackColor();
    const colour::ChannelTexts texts = colour::ChannelTextsOf(sampled);
    // Each slider that changes runs ApplySliders before the next is set.
    SRed->setValue(colour::ChannelOf(sampled, colour::Channel::Red));
    SGreen->setValue(colour::ChannelOf(sampled, colour::Channel::Green));
    SBlue->setValue(colour::ChannelOf(sampled, colour::Channel::Blue));

    window::CorrectReadout(*Text1, colour::RgbReadout(texts));
    window::CorrectReadout(*Text2, colour::HtmlReadout(texts));
    window::CorrectReadout(*Text3, colour::LongReadout(PicColorDis->BackColor()));
}
