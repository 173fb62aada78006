// The X connection that Qt's xcb platform opened, for the benchmarks that ask X
// or move its pointer beside the program's own requests.
#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

#include "platform/pixel_area.h"

namespace bench {

// None when Qt runs on another platform than xcb.
inline xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

inline xcb_window_t RootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Where X has the pointer now; (-1, -1) if it does not answer.
inline platform::ScreenPoint XPointer() {
    xcb_connection_t* connection = QtConnection();
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, RootOf(connection)), nullptr);
    const platform::ScreenPoint at = reply == nullptr
                                         ? platform::ScreenPoint{-1, -1}
                                         : platform::ScreenPoint{reply->root_x, reply->root_y};
    std::free(reply);
    return at;
}

}  // namespace bench
