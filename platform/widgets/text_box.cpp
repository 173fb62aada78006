#include "text_box.h"

#include <QPainter>

#include "sunken_border.h"

namespace platform {

namespace {
constexpr int kBorder = 2;  // dark grey then black, white then light grey
}

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    // The style draws no frame; the border is painted over the outer pixels
    // and the text keeps clear of it.
    setFrame(false);
    setTextMargins(kBorder, 0, kBorder, 0);
}

void TextBox::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    DrawSunkenBorder(painter, rect(), palette());
}

}  // namespace platform
