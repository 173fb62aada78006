#pragma once

#include <QPoint>

#include "colour/colour_value.h"
#include "colour/copy_forms.h"

class QWidget;

namespace window {

// Puts `colour` on the clipboard in `form`. Qt hands the clipboard to the
// desktop's clipboard manager, where there is one, when the program exits.
void CopyColour(colour::ColorValue colour, colour::CopyForm form);

// Pops up, at `at` on the screen, a menu of `colour` in every copy form, in the
// font of `owner`, the control it pops up from; choosing an entry copies it.
void PopUpCopyMenu(QWidget& owner, QPoint at, colour::ColorValue colour);

}  // namespace window
