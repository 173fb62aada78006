#pragma once

// xcb hands out replies, events and errors that the caller frees with free().
// These hold them, so that no path forgets one; the tests and benchmarks use
// them too.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform {

struct FreeReply {
    void operator()(void* reply) const noexcept { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Holds a reply, or an event from xcb_poll_for_event, fetched by the caller.
template <class Reply>
[[nodiscard]] ReplyPtr<Reply> Own(Reply* reply) {
    return ReplyPtr<Reply>(reply);
}

// The reply to `cookie` through xcb's `*_reply` function; null when the request
// failed, whose error is freed here (a read outside a window fails with BadMatch).
template <class Reply, class Cookie>
[[nodiscard]] ReplyPtr<Reply> TakeReply(Reply* (*take)(xcb_connection_t*, Cookie,
                                                       xcb_generic_error_t**),
                                        xcb_connection_t* connection, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    ReplyPtr<Reply> reply(take(connection, cookie, &error));
    const ReplyPtr<xcb_generic_error_t> dropped(error);
    return reply;
}

}  // namespace platform
