#include "colour/related_strip.h"
#include "form1.h"
#include "platform/widgets/picture_box.h"

void Form1::DrawRelatedColors(colour::ColorValue colour) {
    RelatedColors->Draw(
        [colour](colour::Canvas& canvas) { colour::PaintRelatedColors(canvas, colour); });
    RelatedColors->Refresh();
}

void Form1::PushHeldColor(colour::ColorValue colour) {
    // Changes only the list; DrawHeldColors must run to paint it.
    HeldColorList = colour::PushHeldColor(HeldColorList, colour);
}

void Form1::DrawHeldColors() {
    HoldColors->Draw(
        [this](colour::Canvas& canvas) { colour::PaintHeldColors(canvas, HeldColorList); });
}
