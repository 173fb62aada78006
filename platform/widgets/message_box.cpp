/*
 * Shows plain-text message boxes, one blocking on the stack and one non-blocking on the heap.
 */
#include "message_box.h"

#include <QMessageBox>

namespace platform {

QString DisplayedLines(const QString& text) {
    QString lines = text;
    // Pairs go first: otherwise "a\r\nb" would become "a\n\nb", with an empty line between.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Qt's labels break on LF only; a lone CR would run the lines together.
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one break goes: "a\n\n" still ends in "\n".
    if (lines.endsWith(QLatin1Char('\n'))) {
        lines.chop(1);
    }
    return lines;
}

void ShowQuestionBox(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, DisplayedLines(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QWidget* ShowNotice(QWidget* owner, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    // Closing the box frees it, so the returned pointer must not be used after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

}  // namespace platform
