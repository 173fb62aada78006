#pragma once

#include <QLineEdit>
#include <QString>
#include <string_view>

namespace window {

[[nodiscard]] inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Writes `text` only when the box shows something else, so that a pointer at
// rest writes nothing.
inline void CorrectReadout(QLineEdit& box, std::string_view text) {
    const QString readout = ToQString(text);
    if (box.text() != readout) {
        box.setText(readout);
    }
}

}  // namespace window
