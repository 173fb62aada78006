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

    PickRequest Pick(std::uint32_t parent) override;
    [[nodiscard]] bool RequestOpen() const override { return open_ != PickRequest{}; }

    // The open request; PickRequest{} when none is open.
    [[nodiscard]] PickRequest OpenRequest() const { return open_; }
    // Every request that started, by parent window, the first first.
    [[nodiscard]] const std::vector<std::uint32_t>& Requests() const { return requests_; }
    // The requests that a later Pick closed before they were answered.
    [[nodiscard]] const std::vector<PickRequest>& Closed() const { return closed_; }

    // End the open request; false when none is open.
    bool Answer(colour::ColorValue colour);
    bool Cancel();
    bool Fail(Failure why = Failure::NoPicker);

private:
    PickRequest Close();

    PickRequest open_;
    std::vector<std::uint32_t> requests_;
    std::vector<PickRequest> closed_;
};

}  // namespace platform
