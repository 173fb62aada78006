#pragma once

#include <QString>

class QWidget;

namespace platform {

// A modal box with a question-mark icon and one OK button; returns when it is
// dismissed. Lines in `text` may end with a lone carriage return.
void ShowQuestionBox(QWidget* owner, const QString& title, const QString& text);

// A box with an information icon and one OK button that does not block: it
// shows, the caller goes on, and it deletes itself when dismissed.
QWidget* ShowNotice(QWidget* owner, const QString& title, const QString& text);

// The text as the box shows it: every line ending (CR, LF or CR LF) becomes a
// line break, and the final one is dropped rather than shown as an empty line.
[[nodiscard]] QString DisplayedLines(const QString& text);

}  // namespace platform
