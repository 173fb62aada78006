#pragma once

// The test's own client of the X server: it makes windows of known colours,
// reads the screen back and moves the real pointer with XTest. It keeps its own
// connection, so everything it does reaches the program the way another
// application's windows and the user's hand would.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/rgb.h"

namespace xtest {

using testsupport::Rgb;

struct Point {
    int x = 0;
    int y = 0;
};

// What XFixes reports as the pointer's current image.
struct CursorImage {
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<std::uint32_t> argb;  // row by row

    [[nodiscard]] std::uint32_t At(int x, int y) const {
        return argb[static_cast<std::size_t>(y * width + x)];
    }
};

// A round trip on `c` that gives up after `timeout`: false when the server has
// not answered by then, as while another client holds it grabbed.
[[nodiscard]] bool AnswersWithin(xcb_connection_t* c, std::chrono::milliseconds timeout);

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Empty when all is well, otherwise what is missing.
    [[nodiscard]] const std::string& Problem() const { return problem_; }

    // Colours are allocated as X clients ask for #RRGGBB, so on a display of
    // fewer bits they become the server's nearest pixel.
    // An override-redirect window filled with one colour, mapped on top. It lives
    // as long as this session.
    xcb_window_t ColourWindow(int x, int y, int width, int height, Rgb colour);
    // A window tiled with a 2x2 pattern: `even` where (x + y) is even counted
    // from the window's corner, `odd` elsewhere, so every pixel differs from its
    // four neighbours.
    xcb_window_t Checkerboard(int x, int y, int width, int height, Rgb even, Rgb odd);
    // An override-redirect window with no background, mapped on top, as a
    // program makes one that paints every pixel itself: the server leaves
    // whatever the screen showed there until Paint paints it, and so after
    // an exposure too, since this session never repaints by itself.
    xcb_window_t UnpaintedWindow(int x, int y, int width, int height);
    // Fills a rectangle of `window` (in its own coordinates) with one colour.
    void Paint(xcb_window_t window, int x, int y, int width, int height, Rgb colour);
    // Like xsetroot -solid.
    void SetRootColour(Rgb colour);
    // Like xrdb: the resources that programs read at start-up ("Xft.dpi:\t192\n");
    // empty removes them.
    void SetResources(const std::string& resources);

    // What the screen shows, read from the root window, as the server's
    // QueryColors reports it (each channel's top byte); nothing if unreadable.
    [[nodiscard]] std::optional<Rgb> PixelAt(int x, int y);
    [[nodiscard]] std::vector<Rgb> Row(int x, int y, int width);

    // Real pointer input through the server. Each call returns once the server
    // has acted on it; MoveTo is false if the pointer did not get there.
    [[nodiscard]] bool MoveTo(Point to);
    void Press(int button = 1);
    void Release(int button = 1);
    [[nodiscard]] Point PointerPos();
    // Releases whatever a failed test left pressed.
    void ReleaseAll();

    [[nodiscard]] std::optional<CursorImage> Cursor();

    [[nodiscard]] xcb_connection_t* Connection() const { return connection_; }
    [[nodiscard]] xcb_window_t Root() const { return screen_->root; }
    // A round trip: every request sent before it has been carried out.
    void Sync();
    // Sync with a time-out, see AnswersWithin.
    [[nodiscard]] bool Answers(std::chrono::milliseconds timeout) {
        return AnswersWithin(connection_, timeout);
    }

private:
    [[nodiscard]] std::uint32_t PixelValue(Rgb colour) const;
    void FakeButton(std::uint8_t type, int button);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    const xcb_visualtype_t* visual_ = nullptr;
    int bitsPerPixel_ = 0;
    int scanlinePad_ = 0;
    bool lsbFirst_ = true;
    bool xfixes_ = false;
    std::vector<int> pressed_;
    std::string problem_;
};

}  // namespace xtest
