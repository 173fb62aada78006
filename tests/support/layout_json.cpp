// Prints the window's control rectangles as JSON, in the client area's logical
// pixels, converted from the layout table as Form1 converts it, so that the
// desktop tests written in Python find the controls where the program puts them:
//
//   {"client": [w, h], "controls": {"PicColorDis": {"rect": [x, y, w, h],
//                                                    "drawable": [x, y, w, h]}, ...}}
//
// "drawable" is the area inside the two-pixel sunken border of picture and text
// boxes (platform/widgets/sunken_border.h); for other controls it is the whole rectangle.

#include <cstdio>

#include "window/layout.h"

namespace {

constexpr int kSunkenBorder = 2;

[[nodiscard]] bool HasSunkenBorder(window::ControlKind kind) {
    return kind == window::ControlKind::PictureBox || kind == window::ControlKind::TextBox;
}

void PrintRect(const char* key, const QRect& rect) {
    std::printf("\"%s\": [%d, %d, %d, %d]", key, rect.x(), rect.y(), rect.width(), rect.height());
}

}  // namespace

int main() {
    // Frame1's children are placed from Frame1's corner, as Qt places a child widget.
    QPoint frameCorner;
    for (const window::ControlLayout& row : window::kFormLayout) {
        if (row.kind == window::ControlKind::Frame) {
            frameCorner = window::PixelRect(row).topLeft();
        }
    }
    const QRect client = window::PixelRect(0, 0, window::kClientWidth, window::kClientHeight);
    std::printf("{\"client\": [%d, %d], \"controls\": {", client.width(), client.height());
    const char* separator = "";
    for (const window::ControlLayout& row : window::kFormLayout) {
        QRect rect = window::PixelRect(row);
        if (row.parent == window::ParentKind::Frame1) {
            rect.translate(frameCorner);
        }
        const int inset = HasSunkenBorder(row.kind) ? kSunkenBorder : 0;
        std::printf("%s\n  \"%.*s\": {", separator, static_cast<int>(row.name.size()),
                    row.name.data());
        PrintRect("rect", rect);
        std::printf(", ");
        PrintRect("drawable", rect.adjusted(inset, inset, -inset, -inset));
        std::printf("}");
        separator = ",";
    }
    std::printf("\n}}\n");
    return 0;
}
