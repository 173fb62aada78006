#pragma once

class QWidget;

namespace platform {

// Keeps a top-level window above every window that is not itself kept above
// (on X11 the window manager's _NET_WM_STATE_ABOVE).
void MakeTopmost(QWidget& window);

}  // namespace platform
