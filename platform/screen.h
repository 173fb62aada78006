#pragma once

// Reading the screen: where the pointer is and what colour a pixel has, in the
// screen's own (physical) pixels. One X11 implementation for the program and an
// in-memory one for headless tests.

#include "colour/colour_value.h"

namespace platform {

struct ScreenPoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// What GetPixel gives for a pixel it cannot read, such as a point outside every
// monitor: all 32 bits set, never a colour the program composes.
inline constexpr colour::ColorValue kInvalidPixel = -1;

class ScreenDC;

class Screen {
public:
    virtual ~Screen() = default;

    // The pointer's position on the whole screen.
    [[nodiscard]] virtual ScreenPoint GetCursorPos() = 0;

    // A context for reading pixels anywhere on the screen; released when it goes
    // out of scope.
    [[nodiscard]] ScreenDC GetDC();

protected:
    friend class ScreenDC;
    virtual void AcquireContext() = 0;
    [[nodiscard]] virtual colour::ColorValue GetPixel(ScreenPoint at) = 0;
    virtual void ReleaseContext() = 0;
};

class ScreenDC {
public:
    explicit ScreenDC(Screen& screen) : screen_(screen) { screen_.AcquireContext(); }
    ~ScreenDC() { screen_.ReleaseContext(); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;

    [[nodiscard]] colour::ColorValue GetPixel(ScreenPoint at) const { return screen_.GetPixel(at); }

private:
    Screen& screen_;
};

inline ScreenDC Screen::GetDC() { return ScreenDC(*this); }

}  // namespace platform
