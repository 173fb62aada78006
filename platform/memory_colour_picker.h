#pragma once

#include <vector>

#include "colour_picker.h"

namespace platform {

// A colour picker in memory: a test opens requests through Pick and answers them
// when it likes, as a user clicking in the desktop's picker would.
class MemoryColourPicker final : public ColourPicker {
    Q_OBJECT

public:
    using ColourPicker::ColourPicker;

    void Pick(std::uint32_t parent) override;
    [[nodiscard]] bool RequestOpen() const override { return open_; }

    // Every request that started, by parent window.
    [[nodiscard]] const std::vector<std::uint32_t>& Requests() const { return requests_; }

    // End the open request; false when none is open.
    bool Answer(colour::ColorValue colour);
    bool Cancel();
    bool Fail();

private:
    bool Close();

    bool open_ = false;
    std::vector<std::uint32_t> requests_;
};

}  // namespace platform
