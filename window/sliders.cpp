#include <QLineEdit>

#include "form1.h"
#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "readout_text.h"

namespace {

// The cast checks nothing, so the slider's range has to fit a channel.
colour::ChannelValue ChannelFrom(const platform::ScrollBar& slider) {
    return static_cast<colour::ChannelValue>(slider.value());
}

}  // namespace

// The swatch must be set first: the Long readout and the related strip read the colour back from
// it.
void Form1::ApplySliders() {
    const colour::ChannelValue red = ChannelFrom(*SRed);
    const colour::ChannelValue green = ChannelFrom(*SGreen);
    const colour::ChannelValue blue = ChannelFrom(*SBlue);
    const colour::ChannelTexts texts{colour::ChannelText(red), colour::ChannelText(green),
                                     colour::ChannelText(blue)};

    // Every step writes, changed or not: a run with unchanged sliders shows nothing new.
    PicColorDis->SetBackColor(colour::Compose(red, green, blue));
    window::WriteReadout(*Text1, colour::RgbReadout(texts));
    window::WriteReadout(*Text2, colour::HtmlReadout(texts));
    window::WriteReadout(*Text3, colour::LongReadout(PicColorDis->BackColor()));
    if (UpdateRelated) {
        DrawRelatedColors(PicColorDis->BackColor());
    }
}
