#pragma once

#include <QLineEdit>
#include <QString>
#include <string_view>

namespace window {

[[nodiscard]] inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Writes a readout and shows it from its first character, as text boxes do
// when the program sets their text (QLineEdit leaves the cursor at the end and
// scrolls the start away when the text is wider than the box).
inline void WriteReadout(QLineEdit& box, std::string_view text) {
    box.setText(ToQString(text));
    box.setCursorPosition(0);
}

// Writes `text` only when the box shows something else, so that a pointer at
// rest writes nothing.
inline void CorrectReadout(QLineEdit& box, std::string_view text) {
    if (box.text() != ToQString(text)) {
        WriteReadout(box, text);
    }
}

}  // namespace window
