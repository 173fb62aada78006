#pragma once

// A colour as three channels, for the tests' expectations and for what they read
// back from a screen. Plain C++, so that the X clients without Qt share it.

#include <ostream>

namespace testsupport {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
    // The program's packed form: red in the low byte, blue in the third.
    [[nodiscard]] constexpr int Long() const { return r + 256 * g + 65536 * b; }
    // The channels of a packed value, each its byte.
    [[nodiscard]] static constexpr Rgb Of(int value) {
        return {value & 255, (value >> 8) & 255, (value >> 16) & 255};
    }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

}  // namespace testsupport
