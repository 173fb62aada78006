#pragma once

// The program's holder of xcb replies, under the names the tests use.

#include "platform/x11/reply.h"

namespace xtest {

using platform::Own;
using platform::ReplyPtr;

}  // namespace xtest
