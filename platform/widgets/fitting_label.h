#pragma once

class QLabel;

namespace platform {

// A label clips its caption to its width. Where the caption is wider (at
// 8.25 pt, "HTML:" is 33 pixels in a 29-pixel label), its letters are narrowed,
// by the font's stretch, just enough that the whole caption fits; the label
// keeps its place and size. Run once the label has its text, font and size.
void NarrowToFit(QLabel& label);

}  // namespace platform
