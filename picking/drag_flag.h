#pragma once

// Whether a drag of the arrow is under way: the one home of that fact. Only
// PickState raises and lowers it (picking/gestures.cpp), and tells the screen,
// the aids and the keys at that one place; everything else asks it.

namespace picking {

class DragFlag {
public:
    [[nodiscard]] bool UnderWay() const { return underWay_; }

private:
    friend struct PickState;
    bool underWay_ = false;
};

}  // namespace picking
