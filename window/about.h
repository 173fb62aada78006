#pragma once

#include <QString>
#include <array>

namespace window {

// Label, tab, value: the five lines of the About box.
[[nodiscard]] std::array<QString, 5> AboutLines();

// The lines joined, each ended by a carriage return.
[[nodiscard]] QString AboutMessage();

}  // namespace window
