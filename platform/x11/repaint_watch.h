#pragma once

// The repaints of an X server's screen whose root the program reads, as the
// DAMAGE extension reports them on Qt's own connection.

#include <memory>

#include "connection.h"
#include "platform/repaint_watch.h"

namespace platform {

// The watch of the root of `x`'s default screen, the one that Qt opened and
// the magnifier shows on, reporting to `repainted` on the UI thread; null
// where the server lacks DAMAGE. Made only where the loader found the root
// readable, so it asks nothing of the root itself.
[[nodiscard]] std::unique_ptr<RepaintWatch> WatchRootRepaints(X11Connection& x,
                                                              RepaintWatch::Repainted repainted);

}  // namespace platform
