#include "copy_colour.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include "platform/widgets/picture_box.h"
#include "readout_text.h"
#include "window/form1.h"

namespace window {

void CopyColour(colour::ColorValue colour, colour::CopyForm form) {
    QGuiApplication::clipboard()->setText(ToQString(colour::CopyText(colour, form)));
}

void PopUpCopyMenu(QWidget& owner, QPoint at, colour::ColorValue colour) {
    auto* menu = new QMenu(&owner);
    menu->setObjectName(QStringLiteral("CopyMenu"));
    // A pop-up takes the application's menu font, not its owner's.
    menu->setFont(owner.font());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const colour::CopyForm form : colour::kCopyForms) {
        // The entry shows what it copies; '&' never occurs in a copy form.
        QString text = ToQString(colour::CopyText(colour, form));
        if (form == colour::CopyForm::Long) {
            text += QStringLiteral(" (Long)");
        }
        menu->addAction(QStringLiteral("Copy ") + text,
                        [colour, form] { CopyColour(colour, form); });
    }
    menu->popup(at);
}

}  // namespace window

// Ctrl+C anywhere but in the three text boxes, which take it themselves to copy
// their selection, copies the current colour as the HTML readout shows it.
void Form1::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        window::CopyColour(PicColorDis->BackColor(), colour::CopyForm::Html);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::PicColorDis_ContextMenu(QPoint at) {
    window::PopUpCopyMenu(*PicColorDis, PicColorDis->mapToGlobal(at), PicColorDis->BackColor());
}
