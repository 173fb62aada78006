#pragma once

// The window's controls as data: where each one sits, in twips, and how it is
// set up. Form1 builds itself from this table; PixelRect is the one place where
// twips become pixels.

#include <QRect>
#include <array>
#include <string_view>

namespace window {

enum class ControlKind { Frame, PictureBox, Label, TextBox, Button, ScrollBar, Image };
enum class ParentKind { Window, Frame1 };
enum class Alignment { Left, Centre };

struct ControlLayout {
    std::string_view name;
    ControlKind kind;
    ParentKind parent;
    int left;  // twips, from the parent's top-left corner
    int top;
    int width;
    int height;
    std::string_view caption = {};
    Alignment alignment = Alignment::Left;
    bool arial = false;                    // "Arial" 8.25 pt; otherwise the toolkit's default font
    int tabIndex = -1;                     // -1: not in the Tab chain
    std::string_view accessibleName = {};  // what a screen reader calls it
};

inline constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch
inline constexpr double kArialPointSize = 8.25;

// The client area and where its top-left corner opens on the screen.
inline constexpr int kClientLeft = 2115;
inline constexpr int kClientTop = 1695;
inline constexpr int kClientWidth = 2955;
inline constexpr int kClientHeight = 2910;

namespace table {
using enum ControlKind;
using enum ParentKind;
using enum Alignment;

// Form1 makes its controls by walking this table, so the order of the rows is
// the creation order, which is also the stacking order: controls of the window
// that sit over Frame1 come after it and so are drawn in front of it.
// Columns: name, kind, parent, left, top, width, height (twips), caption,
// alignment, "Arial" 8.25 pt, tab index, and on a second line the accessible name.
// clang-format off
inline constexpr std::array kFormLayout = {
    ControlLayout{"Frame1", Frame, Window, 60, 60, 2835, 2775, "Tintovo", Left, true, 0},
    ControlLayout{"Picture1", PictureBox, Frame1, 120, 300, 495, 495, {}, Left, false, 1,
                  "Arrow: drag it onto any pixel of the screen to pick that colour"},
    ControlLayout{"Label1", Label, Frame1, 720, 330, 435, 195, "RGB:", Centre, true, 4},
    ControlLayout{"Label2", Label, Frame1, 720, 630, 435, 195, "HTML:", Left, true, 5},
    ControlLayout{"Text2", TextBox, Frame1, 1200, 600, 1515, 255, {}, Left, true, 6,
                  "HTML:"},
    ControlLayout{"Label3", Label, Frame1, 720, 930, 435, 195, "Long:", Centre, true, 8},
    ControlLayout{"Text3", TextBox, Frame1, 1200, 900, 1515, 255, {}, Left, true, 7,
                  "Long:"},
    ControlLayout{"PicColorDis", PictureBox, Frame1, 120, 1260, 495, 735, {}, Left, false, 15,
                  "Current colour"},
    ControlLayout{"Label4", Label, Frame1, 720, 1260, 435, 195, "Red:", Centre, true, 12},
    ControlLayout{"SRed", ScrollBar, Frame1, 1200, 1260, 1515, 255, {}, Left, false, 9,
                  "Red:"},
    ControlLayout{"Label5", Label, Frame1, 660, 1500, 495, 195, "Green:", Centre, true, 13},
    ControlLayout{"SGreen", ScrollBar, Frame1, 1200, 1500, 1515, 255, {}, Left, false, 10,
                  "Green:"},
    ControlLayout{"Label6", Label, Frame1, 720, 1740, 435, 195, "Blue:", Centre, true, 14},
    ControlLayout{"SBlue", ScrollBar, Frame1, 1200, 1740, 1515, 255, {}, Left, false, 11,
                  "Blue:"},
    ControlLayout{"Text1", TextBox, Window, 1260, 360, 1515, 255, {}, Left, true, 2,
                  "RGB:"},
    ControlLayout{"Command1", Button, Window, 180, 960, 495, 255, "???", Left, true, 3,
                  "About Tintovo"},
    ControlLayout{"RelatedColors", PictureBox, Window, 180, 2160, 2603, 255, {}, Left, false, 16,
                  "Shades of the current colour; click one to pick it"},
    ControlLayout{"HoldColors", PictureBox, Window, 180, 2460, 2603, 255, {}, Left, false, 17,
                  "Ten latest picks, newest first; click one to pick it again"},
    // Holds the arrow picture; it lies below the client area and is never seen.
    ControlLayout{"picture2", Image, Window, 60, 3000, 480, 480},
};
// clang-format on
}  // namespace table

using table::kFormLayout;

// The row of the control called `name`. Evaluated while compiling, so a name
// that is not in the table does not build.
[[nodiscard]] consteval std::size_t RowIndex(std::string_view name) {
    for (std::size_t row = 0; row < kFormLayout.size(); ++row) {
        if (kFormLayout[row].name == name) {
            return row;
        }
    }
    throw "no control of that name in the layout";
}

// A control is made after its parent; one made before Frame1 would have no
// parent and open as a window of its own.
[[nodiscard]] consteval bool ParentsComeFirst() {
    const std::size_t frame = RowIndex("Frame1");
    for (std::size_t row = 0; row < kFormLayout.size(); ++row) {
        if (kFormLayout[row].parent == ParentKind::Frame1 && row < frame) {
            return false;
        }
    }
    return true;
}
static_assert(ParentsComeFirst(), "a row of Frame1 is listed before Frame1");

[[nodiscard]] constexpr int TwipsToPixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// Logical pixels; Qt scales them by the device pixel ratio on a scaled display.
[[nodiscard]] constexpr QRect PixelRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

[[nodiscard]] constexpr QRect PixelRect(const ControlLayout& control) {
    return PixelRect(control.left, control.top, control.width, control.height);
}

}  // namespace window
