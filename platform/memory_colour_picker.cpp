/*
 * Holds at most one open request, which the caller settles by hand with a colour, a cancellation
 * or a failure.
 */
#include "memory_colour_picker.h"

#include <utility>

namespace platform {

PickRequest MemoryColourPicker::Pick(std::uint32_t parent) {
    if (RequestOpen()) {
        closed_.push_back(Close());
    }
    requests_.push_back(parent);
    // The count after the push is the serial, so the first request is 1.
    open_ = PickRequest{requests_.size()};
    return open_;
}

PickRequest MemoryColourPicker::Close() { return std::exchange(open_, PickRequest{}); }

bool MemoryColourPicker::Answer(colour::ColorValue colour) {
    if (!RequestOpen()) {
        return false;
    }
    // Close has reset open_ before any slot runs, so a slot may call Pick again.
    emit Picked(colour, Close());
    return true;
}

bool MemoryColourPicker::Cancel() {
    if (!RequestOpen()) {
        return false;
    }
    emit Cancelled(Close());
    return true;
}

bool MemoryColourPicker::Fail(Failure why) {
    if (!RequestOpen()) {
        return false;
    }
    emit Failed(why, Close());
    return true;
}

}  // namespace platform
