// The floor for a Qt Widgets program: one empty top-level QWidget at the program's
// place and size that paints itself one colour. Everything it costs is QApplication,
// the xcb platform plugin, the style and one backing-store flush.
//
//   startup_floor_qt [--label]
//
// With --label it also shows one line of text in the default font: the least a
// window with text pays on top, which is loading the font database.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <cstring>

namespace {

class Floor : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter(this).fillRect(rect(), QColor(0x33, 0x66, 0xCC));
    }
};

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
    floor.show();
    return application.exec();
}
