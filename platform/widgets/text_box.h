#pragma once

#include <QLineEdit>

namespace platform {

// A single-line text box with the two-pixel sunken 3-D border of the picture
// boxes, in place of the style's flat frame.
class TextBox final : public QLineEdit {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform
