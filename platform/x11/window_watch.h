#pragma once

class QWidget;

namespace platform {

// When another client destroys the window's X window (xdotool windowclose, a
// crashing window manager taking its frame along), the program ends as a close
// would, with success, instead of living on with no window.
void QuitWhenWindowDestroyed(QWidget& window);

}  // namespace platform
