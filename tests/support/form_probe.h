#pragma once

// Small helpers for tests that look into a Form1 through its controls' objectNames.

#include <QEvent>
#include <QLineEdit>
#include <QWidget>
#include <string>

template <class Control = QWidget>
Control* Find(QWidget& form, const char* name) {
    return form.findChild<Control*>(QString::fromLatin1(name));
}

inline std::string TextOf(QWidget& form, const char* name) {
    return Find<QLineEdit>(form, name)->text().toStdString();
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};
