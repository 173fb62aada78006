#pragma once

// Reading the screen: where the pointer is and what colour a pixel has, in the
// screen's own (physical) pixels. One X11 implementation for the program and an
// in-memory one for headless tests.

#include <optional>

#include "colour/colour_value.h"
#include "pixel_area.h"

namespace platform {

class ScreenDC;

class Screen {
public:
    virtual ~Screen() = default;

    // The pointer's position on the whole screen.
    [[nodiscard]] virtual ScreenPoint GetCursorPos() = 0;
    // Whether a pointer button was down at the last GetCursorPos. A screen
    // that cannot tell says true, so that no drag is taken for ended.
    [[nodiscard]] virtual bool ButtonsHeld() const { return true; }

    // A context for reading pixels anywhere on the screen; released when it goes
    // out of scope.
    [[nodiscard]] ScreenDC GetDC();

    // For the picking aids. A screen that cannot read an area around a point
    // (the X root of a Wayland session shows nothing of native windows) says
    // so, and the aids stay off.
    [[nodiscard]] virtual bool CanReadArea() const { return false; }
    // While wanted, every pixel read also reads the area around its point in
    // the same request, so that the area's centre is the very pixel read.
    void WantArea(bool wanted) { areaWanted_ = wanted; }
    // The area of the latest read while wanted.
    [[nodiscard]] const PixelArea& Area() const { return area_; }
    // Where a window of our own (the magnifier) covers the screen. A read
    // there would see that window rather than what lies under the pointer,
    // so it reports kInvalidPixel and the pick keeps its colour.
    void SetOwnOverlay(std::optional<ScreenRect> covered) { overlay_ = covered; }
    // Moves the pointer by physical pixels, as far as the screen goes.
    virtual void MovePointerBy(int dx, int dy) {
        (void)dx;
        (void)dy;
    }

protected:
    friend class ScreenDC;
    virtual void AcquireContext() = 0;
    // Reads one pixel and, while areaWanted_, fills area_ from the same read.
    [[nodiscard]] virtual colour::ColorValue GetPixel(ScreenPoint at) = 0;
    virtual void ReleaseContext() = 0;

    bool areaWanted_ = false;
    PixelArea area_ = PixelArea::Unread({});

private:
    [[nodiscard]] colour::ColorValue Read(ScreenPoint at) {
        if (overlay_ && overlay_->Contains(at)) {
            area_ = PixelArea::Unread(at);
            return kInvalidPixel;
        }
        return GetPixel(at);
    }

    std::optional<ScreenRect> overlay_;
};

class ScreenDC {
public:
    explicit ScreenDC(Screen& screen) : screen_(screen) { screen_.AcquireContext(); }
    ~ScreenDC() { screen_.ReleaseContext(); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;

    [[nodiscard]] colour::ColorValue GetPixel(ScreenPoint at) const { return screen_.Read(at); }

private:
    Screen& screen_;
};

inline ScreenDC Screen::GetDC() { return ScreenDC(*this); }

}  // namespace platform
