#pragma once

// xcb hands out replies that the caller frees with free(); this holds one.

#include <cstdlib>
#include <memory>

namespace xtest {

struct FreeReply {
    void operator()(void* reply) const noexcept { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

template <class Reply>
[[nodiscard]] ReplyPtr<Reply> Own(Reply* reply) {
    return ReplyPtr<Reply>(reply);
}

}  // namespace xtest
