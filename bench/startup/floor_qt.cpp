// The floor for a Qt Widgets program: one top-level QWidget at the program's
// place and size that paints itself one colour. Everything it costs is QApplication,
// the xcb platform plugin, the style and one backing-store flush.
//
//   startup_floor_qt [--label | --widgets]
//
// With --label it also shows one line of text in the default font: the least a
// window with text pays on top, which is loading the font database. With
// --widgets it holds the program's own controls, made from the same layout
// table with plain Qt widgets of the same kinds and fonts, and nothing behind
// them: what the program costs beyond its widgets is the difference.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <cstring>

#include "window/layout.h"

namespace {

constexpr QColor kFloorColour(0x33, 0x66, 0xCC);

class Floor : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter(this).fillRect(rect(), kFloorColour);
    }
};

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* Control(const window::ControlLayout& row, QWidget* parent) {
    using enum window::ControlKind;
    switch (row.kind) {
        case Frame:
            return new QGroupBox(Text(row.caption), parent);
        case PictureBox:
            // A picture box paints itself, as the floor does.
            return new Floor();
        case Label:
        case Image:
            return new QLabel(Text(row.caption), parent);
        case TextBox:
            return new QLineEdit(parent);
        case Button:
            return new QPushButton(Text(row.caption), parent);
        case ScrollBar:
            return new QScrollBar(Qt::Horizontal, parent);
    }
    return nullptr;
}

void AddWidgets(QWidget& window) {
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(window::kArialPointSize);
    QWidget* frame = nullptr;
    for (const window::ControlLayout& row : window::kFormLayout) {
        QWidget* parent = row.parent == window::ParentKind::Frame1 ? frame : &window;
        QWidget* control = Control(row, parent);
        control->setParent(parent);
        control->setGeometry(window::PixelRect(row));
        if (row.arial) control->setFont(arial);
        if (row.kind == window::ControlKind::Frame) frame = control;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Floor floor;
    floor.setWindowTitle(QStringLiteral("Startup floor (Qt)"));
    floor.setGeometry(141, 113, 197, 194);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        // Away from the pixel the probe watches, which stays the floor's own colour.
        auto* label = new QLabel(QStringLiteral("RGB:"), &floor);
        label->setGeometry(100, 150, 90, 20);
    }
    if (argc > 1 && std::strcmp(argv[1], "--widgets") == 0) {
        // The probe's pixel falls in the arrow's box, which paints the floor's colour.
        AddWidgets(floor);
    }
    floor.show();
    return application.exec();
}
