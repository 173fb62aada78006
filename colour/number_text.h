#pragma once

#include <string_view>

#include "colour_value.h"

namespace colour {

// Whether `text` is a decimal number equal to `value`: optional blanks around
// an optional sign, digits and an optional fraction, such as "255", "0255",
// " +255 " or "255.0". Anything else ("0xFF", "1e2", "", "255 px") is not a
// number and so never equal. Any number of digits is compared exactly.
[[nodiscard]] bool IsSameNumber(std::string_view text, ColorValue value);

}  // namespace colour
