/*
 * Puts together the text of the About box from fixed label and value lines and, when a click
 * reaches Command1_Click, passes it with the window itself to a question box.
 */
#include "about.h"

#include "form1.h"
#include "platform/widgets/message_box.h"

namespace window {

std::array<QString, 5> AboutLines() {
    return {
        QStringLiteral("Program:\tTintovo 3.0"),
        QStringLiteral("Author:\tQuarnel"),
        QStringLiteral("My site:\thttps://quarnel.example/"),
        QStringLiteral("About:\tThis program allows you to find different color values that you "
                       "may want to use. It also allows you to get the color value of any pixel "
                       "on the screen. This can be useful when you see a color you would like to "
                       "use but don't know its value."),
        QStringLiteral("Other:\tTo get the color value drag and drop the arrow onto the color on "
                       "the screen."),
    };
}

QString AboutMessage() {
    QString message;
    for (const QString& line : AboutLines()) {
        message += line;
        // The last line gets its terminator too, so the message holds five carriage returns and
        // ends with one.
        message += QLatin1Char('\r');
    }
    return message;
}

}  // namespace window

void Form1::Command1_Click() {
    platform::ShowQuestionBox(this, QStringLiteral("Quarnel"), window::AboutMessage());
}
