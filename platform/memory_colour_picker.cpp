#include "memory_colour_picker.h"

namespace platform {

void MemoryColourPicker::Pick(std::uint32_t parent) {
    if (open_) {
        return;
    }
    open_ = true;
    requests_.push_back(parent);
}

bool MemoryColourPicker::Close() {
    const bool wasOpen = open_;
    open_ = false;
    return wasOpen;
}

bool MemoryColourPicker::Answer(colour::ColorValue colour) {
    if (!Close()) {
        return false;
    }
    emit Picked(colour);
    return true;
}

bool MemoryColourPicker::Cancel() {
    if (!Close()) {
        return false;
    }
    emit Cancelled();
    return true;
}

bool MemoryColourPicker::Fail() {
    if (!Close()) {
        return false;
    }
    emit Failed();
    return true;
}

}  // namespace platform
