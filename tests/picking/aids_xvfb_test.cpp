// The picking aids in the real program, on a private X server with real input
// through XTest: the magnifier beside the pointer during a drag, nudging the
// pointer with the arrow keys, picking with the keyboard alone, and Ctrl+C.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "picking/lost_release.h"
#include "picking/magnifier_placement.h"
#include "platform/pixel_area.h"
#include "support/case_name.h"
#include "support/real_program.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"

namespace {

using testsupport::PrintTo;
using xtest::kArrowTip;
using xtest::kHeld;
using xtest::kSwatch;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;
using xtest::WindowPlace;

constexpr const char* kMagnifier = "Tintovo magnifier";
constexpr int kScreenWidth = 1280;  // run-with-xvfb's default screen
constexpr int kScreenHeight = 1024;
// The magnifier's cells and frame at scale 1, each scaled with the rest.
const int kCell = picking::MagnifierSizeFor(1.0).cell;
const int kFrame = picking::MagnifierSizeFor(1.0).frame;
constexpr int kRadius = platform::kAreaRadius;
// The arrow at scale 1.
constexpr picking::PointerImage kArrow{};

constexpr Rgb kEven{255, 0, 128};
constexpr Rgb kOdd{0, 200, 64};
// The chequer of an empty cell.
constexpr Rgb kEmptyLight{204, 204, 204};
constexpr Rgb kEmptyDark{153, 153, 153};

// How the program comes to a scale factor: Qt's own variable, or the X
// resource that desktops set for a high-density screen.
struct Scaling {
    const char* name;
    int scale;
    std::vector<std::string> environment;  // changes to the program's environment
    std::string resources;                 // on the root window before it starts
};
const Scaling kUnscaled{"Scale1", 1, {"QT_SCALE_FACTOR"}, ""};
const Scaling kScaleFactor2{"QtScaleFactor2", 2, {"QT_SCALE_FACTOR=2"}, ""};
const Scaling kXftDpi192{"XftDpi192", 2, {"QT_SCALE_FACTOR"}, "Xft.dpi:\t192\n"};

// A window of one colour on its own connection that, like a busy program,
// repaints what the server exposes only `delay` after each exposure, and has
// no background for the server to paint in the meantime.
class LateWindow {
public:
    LateWindow(int x, int y, int width, int height, Rgb colour, std::chrono::milliseconds delay)
        : c_(xcb_connect(nullptr, nullptr)), delay_(delay) {
        if (xcb_connection_has_error(c_) != 0) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        auto wide = [](int level) { return static_cast<std::uint16_t>(level << 8); };
        xcb_alloc_color_reply_t* allocated =
            xcb_alloc_color_reply(c_,
                                  xcb_alloc_color(c_, screen->default_colormap, wide(colour.r),
                                                  wide(colour.g), wide(colour.b)),
                                  nullptr);
        if (allocated == nullptr) return;
        const std::uint32_t pixel = allocated->pixel;
        std::free(allocated);
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, window_, XCB_GC_FOREGROUND, &pixel);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        thread_ = std::thread([this] { Run(); });
    }
    ~LateWindow() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        xcb_disconnect(c_);
    }
    LateWindow(const LateWindow&) = delete;
    LateWindow& operator=(const LateWindow&) = delete;

    [[nodiscard]] bool Made() const { return thread_.joinable(); }

private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        std::vector<std::pair<Clock::time_point, xcb_rectangle_t>> due;
        while (!stop_) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                if ((event->response_type & 0x7F) == XCB_EXPOSE) {
                    const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
                    due.emplace_back(Clock::now() + delay_,
                                     xcb_rectangle_t{static_cast<std::int16_t>(expose->x),
                                                     static_cast<std::int16_t>(expose->y),
                                                     expose->width, expose->height});
                }
                std::free(event);
            }
            const auto now = Clock::now();
            bool painted = false;
            std::erase_if(due, [&](const auto& entry) {
                if (entry.first > now) return false;
                xcb_poly_fill_rectangle(c_, window_, gc_, 1, &entry.second);
                painted = true;
                return true;
            });
            if (painted) xcb_flush(c_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    xcb_connection_t* c_;
    std::chrono::milliseconds delay_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

bool Overlap(const WindowPlace& w, int x, int y, int width, int height) {
    return w.x < x + width && x < w.x + w.width && w.y < y + height && y < w.y + w.height;
}

class ProgramAids : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartAt(kUnscaled)); }
    void TearDown() override {
        x.ReleaseAll();
        x.SetResources("");
    }

    void StartAt(const Scaling& scaling) {
        ASSERT_EQ(x.Problem(), "");
        scale_ = scaling.scale;
        x.SetResources(scaling.resources);
        ASSERT_EQ(program.Start(x, {}, scale_, scaling.environment), "");
    }

    bool Shows(Point at, Rgb colour) { return x.PixelAt(at.x, at.y) == colour; }
    Point At(Point client) const { return xtest::OnScreen(client, scale_); }
    Point SwatchPixel() const { return At({kSwatch.x + 14, kSwatch.y + 22}); }
    Point HeldPixel() const { return At({kHeld.x + 8, kHeld.y + 6}); }
    int CellSide() const { return kCell * scale_; }
    int Frame() const { return kFrame * scale_; }
    int Side() const { return 11 * CellSide() + 2 * Frame(); }

    // A one-pixel checkerboard from `corner` to the screen's far corner.
    void Board(Point corner) {
        corner_ = corner;
        x.Checkerboard(corner.x, corner.y, kScreenWidth - corner.x, kScreenHeight - corner.y, kEven,
                       kOdd);
    }
    Rgb BoardAt(Point p) const {
        return (p.x - corner_.x + p.y - corner_.y) % 2 == 0 ? kEven : kOdd;
    }

    void StartDrag() {
        ASSERT_TRUE(x.MoveTo(At(kArrowTip)));
        x.Press();
        // The arrow leaves its box once the drag has begun.
        ASSERT_TRUE(WaitFor([&] { return !Shows(At(kArrowTip), {0, 0, 0}); }));
    }

    // Empty when every cell of `m` shows the pixel at its place around `tip`,
    // all over the cell: each cell is sampled at its four corners and its middle.
    std::string WrongCell(const WindowPlace& m, Point tip) {
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                const Point pixel{tip.x + dx, tip.y + dy};
                const Point cell = CellCorner(m, dx, dy);
                const int last = CellSide() - 1;
                for (const Point in : {Point{0, 0}, Point{last, 0}, Point{0, last},
                                       Point{last, last}, Point{CellSide() / 2, CellSide() / 2}}) {
                    // The centre cell's outline is drawn over its edge.
                    if (dx == 0 && dy == 0 && in.x != CellSide() / 2) continue;
                    const Rgb shown =
                        x.PixelAt(cell.x + in.x, cell.y + in.y).value_or(Rgb{-1, -1, -1});
                    const bool onScreen = pixel.x < kScreenWidth && pixel.y < kScreenHeight;
                    const bool empty = shown == kEmptyLight || shown == kEmptyDark;
                    const bool right = onScreen ? shown == BoardAt(pixel) : empty;
                    if (!right) {
                        std::ostringstream out;
                        out << "cell " << dx << ", " << dy << (onScreen ? "" : " (off the screen)")
                            << " shows " << shown << " at " << in.x << ", " << in.y;
                        return out.str();
                    }
                }
            }
        }
        return {};
    }

    // Empty when the frame runs all round the magnifier and the centre cell is
    // outlined on all four edges, in black or white.
    std::string WrongFrameOrOutline(const WindowPlace& m) {
        const Rgb black{0, 0, 0};
        const Rgb white{255, 255, 255};
        auto notBlack = [&](int column, int row) {
            return Shows({m.x + column, m.y + row}, black)
                       ? std::string()
                       : "the frame is not black at " + std::to_string(column) + ", " +
                             std::to_string(row);
        };
        for (int f = 0; f < Frame(); ++f) {
            for (int i = 0; i < m.width; ++i) {
                for (const int row : {f, m.height - 1 - f}) {
                    if (std::string wrong = notBlack(i, row); !wrong.empty()) return wrong;
                }
            }
            for (int i = 0; i < m.height; ++i) {
                for (const int column : {f, m.width - 1 - f}) {
                    if (std::string wrong = notBlack(column, i); !wrong.empty()) return wrong;
                }
            }
        }
        const Point middle = CellCorner(m, 0, 0);
        const std::optional<Rgb> outline = x.PixelAt(middle.x, middle.y);
        if (outline != black && outline != white) return "the centre cell has no outline";
        const int last = CellSide() - 1;
        for (int i = 0; i < CellSide(); ++i) {
            for (int line = 0; line < Frame(); ++line) {
                for (const Point p : {Point{i, line}, Point{i, last - line}, Point{line, i},
                                      Point{last - line, i}}) {
                    if (x.PixelAt(middle.x + p.x, middle.y + p.y) != outline) {
                        return "the outline breaks at " + std::to_string(p.x) + ", " +
                               std::to_string(p.y) + " of the centre cell";
                    }
                }
            }
        }
        return {};
    }

    bool ShowsEmpty(Point at) { return Shows(at, kEmptyLight) || Shows(at, kEmptyDark); }

    // Drags onto `beside`, where the magnifier shows red in the cells 3 to 5
    // right of its centre, over the window below, and then onto the middle of
    // the red cell 4 right of the centre; returns where the magnifier was.
    std::optional<WindowPlace> OntoTheMagnifiersRedCell(Point beside, Rgb red, Rgb below) {
        if (!x.MoveTo(At(kArrowTip))) return std::nullopt;
        x.Press();
        if (!WaitFor([&] { return !Shows(At(kArrowTip), {0, 0, 0}); }) || !x.MoveTo(beside)) {
            return std::nullopt;
        }
        std::optional<WindowPlace> m;
        if (!WaitFor([&] {
                return (m = Magnifier()) && Shows(Cell(*m, 4, 0), red) &&
                       Shows(Cell(*m, 0, 0), below) && Shows(SwatchPixel(), below);
            })) {
            return std::nullopt;
        }
        if (!x.MoveTo(Cell(*m, 4, 0))) return std::nullopt;
        return m;
    }

    // The band under the cells, where the colour's text is, as the screen shows it.
    std::vector<Rgb> Band(const WindowPlace& m) {
        std::vector<Rgb> band;
        for (int y = m.y + Side() - Frame(); y < m.y + m.height - Frame(); ++y) {
            const std::vector<Rgb> row = x.Row(m.x + Frame(), y, m.width - 2 * Frame());
            band.insert(band.end(), row.begin(), row.end());
        }
        return band;
    }

    std::optional<WindowPlace> Magnifier() { return xtest::ViewableWindowNamed(x, kMagnifier); }
    // The first pixel of the cell that shows the pixel at (dx, dy) from the centre.
    Point CellCorner(const WindowPlace& m, int dx, int dy) const {
        return {m.x + Frame() + (dx + kRadius) * CellSide(),
                m.y + Frame() + (dy + kRadius) * CellSide()};
    }
    Point Cell(const WindowPlace& m, int dx, int dy) const {
        const Point corner = CellCorner(m, dx, dy);
        return {corner.x + CellSide() / 2, corner.y + CellSide() / 2};
    }

    xtest::XSession x;
    xtest::RealProgram program;
    Point corner_;
    int scale_ = 1;
};

struct MagnifierCase {
    const char* name;
    const Scaling* scaling;
    Point tip;
    bool turnsLeft;  // near the right edge it goes to the pointer's left
};

void PrintTo(const MagnifierCase& c, std::ostream* out) { *out << c.name; }

class ProgramMagnifier : public ProgramAids, public ::testing::WithParamInterface<MagnifierCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartAt(*GetParam().scaling)); }
};

TEST_P(ProgramMagnifier, ShowsThePixelUnderTheTipBesideThePointerAndGoesAtTheDrop) {
    const MagnifierCase& c = GetParam();
    Board({600, 500});
    ASSERT_TRUE(WaitFor([&] { return Shows(c.tip, BoardAt(c.tip)); }));
    ASSERT_FALSE(Magnifier()) << "a magnifier before any drag";

    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(c.tip));
    std::optional<WindowPlace> m;
    ASSERT_TRUE(WaitFor([&] { return (m = Magnifier()) && Shows(Cell(*m, 0, 0), BoardAt(c.tip)); }))
        << "no magnifier showing the pixel under the tip";
    EXPECT_EQ(m->width, Side());
    // The cells, and under them a band for a line of text.
    EXPECT_GE(m->height, Side() + 10 * scale_);
    EXPECT_LE(m->height, Side() + 30 * scale_);

    // Wholly on the screen, clear of the arrow (scaled)
    // and of the pixels around the tip.
    const int s = scale_;
    EXPECT_GE(m->x, 0);
    EXPECT_GE(m->y, 0);
    EXPECT_LE(m->x + m->width, kScreenWidth);
    EXPECT_LE(m->y + m->height, kScreenHeight);
    EXPECT_FALSE(Overlap(*m, c.tip.x - kArrow.hotX * s, c.tip.y - kArrow.hotY * s, kArrow.width * s,
                         kArrow.height * s))
        << "covers the arrow";
    EXPECT_FALSE(
        Overlap(*m, c.tip.x - kRadius, c.tip.y - kRadius, platform::kAreaSide, platform::kAreaSide))
        << "covers the pixels around the tip";
    EXPECT_EQ(m->x + m->width <= c.tip.x - kArrow.hotX * s, c.turnsLeft)
        << "on the wrong side, at " << m->x;

    // Every cell shows its pixel of the board, or the empty chequer off the
    // screen, once the magnifier has painted at its place; the frame and the
    // centre's outline are whole.
    std::string wrong;
    EXPECT_TRUE(WaitFor([&] { return (wrong = WrongCell(*m, c.tip)).empty(); })) << wrong;
    EXPECT_EQ(WrongFrameOrOutline(*m), "");
    // The tick reads the same pixel that the magnifier shows in its centre.
    EXPECT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(c.tip)); }));

    // Under the cells, the colour's text: dark ink on the band's light ground.
    const std::vector<Rgb> band = Band(*m);
    ASSERT_FALSE(band.empty());
    const Rgb ground = band.front();
    int ink = 0;
    for (const Rgb& pixel : band) ink += pixel.r + pixel.g + pixel.b < 3 * 96 ? 1 : 0;
    EXPECT_GT(ground.r + ground.g + ground.b, 3 * 160) << "the band is " << ground;
    EXPECT_GT(ink, 20 * scale_ * scale_) << "no text under the cells";
    // The next pixel, of the board's other colour: the text follows.
    const Point next{c.tip.x - 1, c.tip.y};
    ASSERT_TRUE(x.MoveTo(next));
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<WindowPlace> now = Magnifier();
        return now && Shows(Cell(*now, 0, 0), BoardAt(next)) && Band(*now) != band;
    })) << "the text stayed as it was";

    x.Release();
    EXPECT_TRUE(WaitFor([&] { return !Magnifier(); })) << "the magnifier stayed after the drop";
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), BoardAt(next)); }));
}

INSTANTIATE_TEST_SUITE_P(
    Where, ProgramMagnifier,
    ::testing::Values(MagnifierCase{"Middle", &kUnscaled, {801, 602}, false},
                      MagnifierCase{"BottomRightCorner", &kUnscaled, {1279, 1023}, true},
                      MagnifierCase{"MiddleAtQtScaleFactor2", &kScaleFactor2, {801, 602}, false},
                      MagnifierCase{
                          "BottomRightCornerAtQtScaleFactor2", &kScaleFactor2, {1279, 1023}, true},
                      MagnifierCase{"MiddleAtXftDpi192", &kXftDpi192, {801, 602}, false}),
    testsupport::CaseName<MagnifierCase>);

// The magnifier moves away from a pointer that comes onto it, and where the
// window below paints only by itself (here: only when the test says), its old
// picture stays on the screen. A read there would pick the magnifier's cell:
// it is refused until the window has been repainted, and the swatch keeps the
// colour it had.
TEST_F(ProgramAids, TheMagnifiersOldPictureIsNeverPicked) {
    const Rgb grey{144, 144, 144};
    const Rgb red{230, 20, 20};
    const Rgb green{60, 160, 60};
    const xcb_window_t below = x.UnpaintedWindow(600, 250, 500, 400);
    x.Paint(below, 0, 0, 500, 400, grey);
    x.ColourWindow(700, 400, 20, 20, red);
    const Point beside{697, 410};  // red 3 to 5 pixels to its right
    ASSERT_TRUE(WaitFor([&] { return Shows(beside, grey) && Shows({700, 410}, red); }));

    const std::optional<WindowPlace> was = OntoTheMagnifiersRedCell(beside, red, grey);
    ASSERT_TRUE(was) << "no magnifier over the window below showing the red beside the pointer";
    const Point onCell = Cell(*was, 4, 0);
    std::optional<WindowPlace> m;
    ASSERT_TRUE(WaitFor([&] { return (m = Magnifier()) && m->x != was->x; }))
        << "the magnifier stayed under the pointer";
    // Its picture stays behind: the window below has not repainted.
    ASSERT_TRUE(Shows(onCell, red));
    // The magnifier shows the pixel under the tip as not read, and the pick
    // keeps the window's grey.
    EXPECT_TRUE(WaitFor([&] {
        return ((m = Magnifier()) && ShowsEmpty(Cell(*m, 0, 0))) || Shows(SwatchPixel(), red);
    }));
    EXPECT_TRUE(Shows(SwatchPixel(), grey))
        << "the swatch took " << *x.PixelAt(SwatchPixel().x, SwatchPixel().y)
        << " from the magnifier's old picture";
    x.Release();
    ASSERT_TRUE(WaitFor([&] { return Shows(At(kArrowTip), {0, 0, 0}); }));
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), grey); }))
        << "dropped " << *x.PixelAt(HeldPixel().x, HeldPixel().y);

    // Once the window below has repainted, its pixels are read there again.
    x.Paint(below, 0, 0, 500, 400, green);
    ASSERT_TRUE(WaitFor([&] { return Shows(onCell, green); }));
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(onCell));
    EXPECT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), green); }))
        << "the swatch shows " << *x.PixelAt(SwatchPixel().x, SwatchPixel().y);
    x.Release();
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), green); }));
}

// What lies under the magnifier when the pointer lands on its cells. The
// server paints the root, and a window with a background, as the magnifier
// goes off it, before it reads on; a window without one shows the magnifier's
// old picture until its program repaints it. Whichever it is, the pick never
// takes a colour of that picture: the swatch keeps the colour it had until it
// takes the one below, and the magnifier, back beside the pointer, shows the
// pixels below or empty cells.
enum class Below { Root, BackgroundPixel, BackgroundPixmap, RepaintsLate, NeverRepaints };

struct UncoveredCase {
    const char* name;
    Below below;
};

void PrintTo(const UncoveredCase& c, std::ostream* out) { *out << c.name; }

class ProgramUncovered : public ProgramAids, public ::testing::WithParamInterface<UncoveredCase> {};

TEST_P(ProgramUncovered, TheMagnifiersPictureIsNeverPickedWhateverLiesBelow) {
    const Below below = GetParam().below;
    const Rgb grey{144, 144, 144};
    const Rgb red{230, 20, 20};
    const Rgb blue{40, 60, 210};
    const Rgb otherBlue{20, 90, 180};  // the pixmap's second colour
    // Blue under all that the magnifier covers; the drag comes to it from a
    // grey patch, with red 3 to 5 pixels right of `beside` for it to show.
    std::optional<LateWindow> late;
    xcb_window_t unpainted = 0;
    switch (below) {
        case Below::Root:
            x.SetRootColour(blue);
            break;
        case Below::BackgroundPixel:
            x.ColourWindow(600, 250, 500, 400, blue);
            break;
        case Below::BackgroundPixmap:
            x.Checkerboard(600, 250, 500, 400, blue, otherBlue);
            break;
        case Below::RepaintsLate:
            late.emplace(600, 250, 500, 400, blue, std::chrono::milliseconds(20));
            ASSERT_TRUE(late->Made());
            break;
        case Below::NeverRepaints:
            unpainted = x.UnpaintedWindow(600, 250, 500, 400);
            x.Paint(unpainted, 0, 0, 500, 400, blue);
            break;
    }
    x.ColourWindow(680, 395, 20, 30, grey);
    x.ColourWindow(700, 400, 20, 20, red);
    const Point beside{697, 410};
    ASSERT_TRUE(WaitFor([&] {
        return Shows(beside, grey) && Shows({700, 410}, red) &&
               (Shows({900, 410}, blue) || Shows({900, 410}, otherBlue));
    }));
    auto isBelow = [&](std::optional<Rgb> colour) {
        return colour == blue || (below == Below::BackgroundPixmap && colour == otherBlue);
    };

    // Whether the read there comes before or after the repaint's report is a
    // matter of timing: a few jumps.
    for (int jump = 0; jump < 4; ++jump) {
        SCOPED_TRACE("jump " + std::to_string(jump));
        const std::optional<WindowPlace> was = OntoTheMagnifiersRedCell(beside, red, grey);
        ASSERT_TRUE(was) << "no magnifier showing the red beside the pointer";
        ASSERT_TRUE(isBelow(x.PixelAt(Cell(*was, 4, 0).x + 100, Cell(*was, 4, 0).y)))
            << "the magnifier is not over the blue";
        std::optional<Rgb> swatch;
        std::optional<WindowPlace> m;
        if (below == Below::NeverRepaints) {
            // Refused there for as long as the window keeps the old picture.
            EXPECT_TRUE(WaitFor([&] {
                if ((swatch = x.PixelAt(SwatchPixel().x, SwatchPixel().y)) != grey) return true;
                m = Magnifier();
                return m && !Overlap(*m, Cell(*was, 4, 0).x, Cell(*was, 4, 0).y, 1, 1) &&
                       ShowsEmpty(Cell(*m, 0, 0));
            }));
            EXPECT_EQ(swatch, grey) << "the swatch took a colour of the magnifier's old picture";
        } else {
            EXPECT_TRUE(WaitFor([&] {
                return (swatch = x.PixelAt(SwatchPixel().x, SwatchPixel().y)) != grey;
            })) << "the swatch kept the grey";
            EXPECT_TRUE(isBelow(swatch)) << "the swatch took " << swatch.value_or(Rgb{-1, -1, -1})
                                         << ", not the colour below the magnifier";
            // Back beside the pointer, over nothing of its old picture.
            ASSERT_TRUE(WaitFor([&] {
                return (m = Magnifier()) && isBelow(x.PixelAt(Cell(*m, 0, 0).x, Cell(*m, 0, 0).y));
            }));
            for (int dy = -kRadius; dy <= kRadius; ++dy) {
                for (int dx = -kRadius; dx <= kRadius; ++dx) {
                    const Point cell = Cell(*m, dx, dy);
                    EXPECT_TRUE(isBelow(x.PixelAt(cell.x, cell.y)) || ShowsEmpty(cell))
                        << "cell " << dx << ", " << dy << " shows "
                        << x.PixelAt(cell.x, cell.y).value_or(Rgb{-1, -1, -1});
                }
            }
        }
        x.Release();
        ASSERT_TRUE(WaitFor([&] { return Shows(At(kArrowTip), {0, 0, 0}); }));
        const std::optional<Rgb> held = x.PixelAt(HeldPixel().x, HeldPixel().y);
        EXPECT_TRUE(below == Below::NeverRepaints ? held == grey : isBelow(held))
            << "dropped " << held.value_or(Rgb{-1, -1, -1});

        // All that the magnifier left repainted before the next jump.
        if (below == Below::NeverRepaints) x.Paint(unpainted, 0, 0, 500, 400, blue);
        ASSERT_TRUE(
            WaitFor([&] { return isBelow(x.PixelAt(Cell(*was, 4, 0).x, Cell(*was, 4, 0).y)); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Below, ProgramUncovered,
    ::testing::Values(
        UncoveredCase{"TheRoot", Below::Root},
        UncoveredCase{"AWindowWithABackgroundColour", Below::BackgroundPixel},
        UncoveredCase{"AWindowWithABackgroundPixmap", Below::BackgroundPixmap},
        UncoveredCase{"AWindowWithoutBackgroundThatRepaintsLate", Below::RepaintsLate},
        UncoveredCase{"AWindowWithoutBackgroundThatNeverRepaints", Below::NeverRepaints}),
    testsupport::CaseName<UncoveredCase>);

// A window that repaints 50 ms after each exposure shows the magnifier's old
// picture meanwhile; a drop then, at any moment, takes the window's colour.
TEST_F(ProgramAids, ADropOnAWindowThatRepaintsLateTakesTheWindowsColour) {
    const Rgb grey{144, 144, 144};
    const Rgb red{230, 20, 20};
    const LateWindow below(600, 250, 500, 400, grey, std::chrono::milliseconds(50));
    ASSERT_TRUE(below.Made());
    x.ColourWindow(700, 400, 20, 20, red);
    const Point beside{697, 410};
    ASSERT_TRUE(WaitFor([&] { return Shows(beside, grey) && Shows({700, 410}, red); }));

    for (const int wait : {0, 5, 10, 20, 30, 40}) {
        SCOPED_TRACE("dropped " + std::to_string(wait) + " ms after the magnifier moved");
        const std::optional<WindowPlace> was = OntoTheMagnifiersRedCell(beside, red, grey);
        ASSERT_TRUE(was);
        ASSERT_TRUE(WaitFor([&] {
            const std::optional<WindowPlace> m = Magnifier();
            return m && m->x != was->x;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        x.Release();
        ASSERT_TRUE(WaitFor([&] { return Shows(At(kArrowTip), {0, 0, 0}); }));
        EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), grey); }))
            << "dropped " << *x.PixelAt(HeldPixel().x, HeldPixel().y);
        // The window has repainted all that the magnifier left.
        ASSERT_TRUE(WaitFor([&] { return Shows(Cell(*was, 4, 0), grey); }));
    }
}

// On an X server that does not report repaints (no DAMAGE extension), nothing
// tells when a window that the magnifier uncovers has repainted, so the
// magnifier stays off: a drop where its cells would be, over a window that
// repaints 300 ms late, takes the window's colour.
using NoRepaintReports = ProgramAids;

TEST_F(NoRepaintReports, NoMagnifierAndADropWhereItWouldBeTakesTheWindowsColour) {
    const Rgb grey{144, 144, 144};
    const Rgb red{230, 20, 20};
    const LateWindow below(600, 250, 500, 400, grey, std::chrono::milliseconds(300));
    ASSERT_TRUE(below.Made());
    x.ColourWindow(700, 400, 20, 20, red);
    const Point beside{697, 410};
    ASSERT_TRUE(WaitFor([&] { return Shows(beside, grey) && Shows({700, 410}, red); }));

    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(beside));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), grey); }));
    // A magnifier for that read would be on the screen before the swatch
    // shows a later one.
    ASSERT_TRUE(x.MoveTo({701, 410}));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), red); }));
    ASSERT_TRUE(x.MoveTo(beside));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), grey); }));
    const std::optional<WindowPlace> m = Magnifier();
    EXPECT_FALSE(m) << "a magnifier at " << m->x << ", " << m->y;

    // Where the cell showing the red 4 pixels right of the tip is, beside the
    // pointer (as on a server that reports repaints); a drop 20 ms after the
    // pointer came there, long before the window below repaints.
    const Point redCell{803, 410};
    ASSERT_TRUE(x.MoveTo(redCell));
    ASSERT_TRUE(WaitFor([&] {
        const std::optional<WindowPlace> now = Magnifier();
        return !now || !m || now->x != m->x;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    x.Release();
    ASSERT_TRUE(WaitFor([&] { return Shows(At(kArrowTip), {0, 0, 0}); }));
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), grey); }))
        << "dropped " << *x.PixelAt(HeldPixel().x, HeldPixel().y);
}

// Beside the window, the magnifier goes where it leaves the window uncovered.
TEST_F(ProgramAids, TheMagnifierKeepsOffOurWindow) {
    const WindowPlace window{xtest::kClient.x, xtest::kClient.y, testsupport::kWindowWidth,
                             testsupport::kWindowHeight};
    const Rgb desktop{173, 216, 230};
    x.SetRootColour(desktop);
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    for (const Point at : {Point{100, 200}, Point{30, 300}, Point{130, 110}, Point{200, 60},
                           Point{250, 330}, Point{345, 250}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        ASSERT_TRUE(x.MoveTo(at));
        std::optional<WindowPlace> m;
        ASSERT_TRUE(WaitFor([&] { return (m = Magnifier()) && Shows(Cell(*m, 0, 0), desktop); }))
            << "no magnifier showing the pixel under the tip";
        EXPECT_FALSE(Overlap(*m, window.x, window.y, window.width, window.height))
            << "it covers the window at " << m->x << "," << m->y;
        EXPECT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), desktop); }));
    }
    x.Release();
}

TEST_F(ProgramAids, ArrowKeysMoveThePointerByOnePhysicalPixelAndTheDropTakesTheLast) {
    Board({600, 500});
    Point at{800, 700};
    ASSERT_TRUE(WaitFor([&] { return Shows(at, BoardAt(at)); }));
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(at));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(at)); }));

    struct Step {
        std::uint32_t key;
        std::uint32_t modifier;
        int dx;
        int dy;
    };
    const Step steps[] = {
        {xtest::kKeyRight, 0, 1, 0},
        {xtest::kKeyDown, 0, 0, 1},
        {xtest::kKeyLeft, 0, -1, 0},
        {xtest::kKeyUp, 0, 0, -1},
        {xtest::kKeyRight, xtest::kKeyShift, 10, 0},
        {xtest::kKeyDown, xtest::kKeyShift, 0, 10},
        {xtest::kKeyLeft, xtest::kKeyShift, -10, 0},
        {xtest::kKeyUp, xtest::kKeyShift, 0, -10},
        {xtest::kKeyRight, 0, 1, 0},
    };
    for (const Step& step : steps) {
        const Point want{at.x + step.dx, at.y + step.dy};
        SCOPED_TRACE("to " + std::to_string(want.x) + "," + std::to_string(want.y));
        ASSERT_TRUE(xtest::TapKey(x, step.key, step.modifier));
        ASSERT_TRUE(WaitFor([&] {
            const Point p = x.PointerPos();
            return p.x == want.x && p.y == want.y;
        })) << "the pointer is at "
            << x.PointerPos().x << "," << x.PointerPos().y;
        at = want;
        EXPECT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(at)); }))
            << "the swatch shows " << *x.PixelAt(SwatchPixel().x, SwatchPixel().y);
    }
    // Only the steps moved it: the last pixel is one right of the start, the odd colour.
    EXPECT_EQ(at.x, 801);
    EXPECT_EQ(at.y, 700);
    x.Release();
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), BoardAt(at)); }))
        << "the held strip shows " << *x.PixelAt(HeldPixel().x, HeldPixel().y);
}

TEST_F(ProgramAids, CtrlCAfterADropCopiesTheHtmlForm) {
    const Rgb plum{142, 69, 133};
    x.ColourWindow(700, 500, 100, 100, plum);
    const Point target{750, 550};
    ASSERT_TRUE(WaitFor([&] { return Shows(target, plum); }));
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(target));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), plum); }));
    x.Release();
    ASSERT_TRUE(WaitFor([&] { return Shows(HeldPixel(), plum); }));

    // With no window manager the keyboard follows the pointer: back over the window.
    ASSERT_TRUE(x.MoveTo(SwatchPixel()));
    ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyC, xtest::kKeyControl));
    std::optional<std::string> pasted;
    EXPECT_TRUE(WaitFor([&] { return (pasted = xtest::ClipboardText(x)) == "#8E4585"; }))
        << "the clipboard holds " << pasted.value_or("nothing");
}

// Picking with the keyboard alone: Tab to the arrow box, Space or Return lifts
// the arrow and puts the pointer on the box, the arrow keys (and the mouse,
// with no button) move it, and Space or Return again drops the pixel it ends on.
struct KeyboardCase {
    const char* name;
    std::uint32_t lift;
    std::uint32_t drop;
    bool backwards;  // Shift+Tab from Text1 instead of Tab all round from it
};

void PrintTo(const KeyboardCase& c, std::ostream* out) { *out << c.name; }

class ProgramKeyboard : public ProgramAids, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(ProgramKeyboard, PicksThePixelTheKeysEndOn) {
    const KeyboardCase& c = GetParam();
    Board({600, 500});
    ASSERT_TRUE(WaitFor([&] { return Shows({791, 701}, BoardAt({791, 701})); }));
    // With no window manager the keyboard follows the pointer: over the window.
    // A click puts the focus in Text1 (RGB:), and Tab goes on from there.
    ASSERT_TRUE(x.MoveTo(At({130, 32})));
    x.Press();
    x.Release();
    if (c.backwards) {
        ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyTab, xtest::kKeyShift));
    } else {
        // Command1, Text2, Text3, the sliders, the swatch, the two strips, the arrow.
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyTab));
    }
    ASSERT_TRUE(xtest::TapKey(x, c.lift));
    ASSERT_TRUE(WaitFor([&] {
        return !Shows(At(kArrowTip), {0, 0, 0});
    })) << "the key did not lift the arrow";
    // The pointer went to the box's centre.
    const Point centre = At({28, 40});
    EXPECT_TRUE(WaitFor([&] {
        const Point p = x.PointerPos();
        return p.x == centre.x && p.y == centre.y;
    })) << "the pointer is at "
        << x.PointerPos().x << "," << x.PointerPos().y;

    // The mouse moves it with no button held, then the keys, as in any drag.
    ASSERT_TRUE(x.MoveTo({780, 690}));
    struct Step {
        std::uint32_t key;
        std::uint32_t modifier;
    };
    for (const Step step : {Step{xtest::kKeyRight, xtest::kKeyShift}, Step{xtest::kKeyRight, 0},
                            Step{xtest::kKeyDown, 0}, Step{xtest::kKeyDown, xtest::kKeyShift}}) {
        ASSERT_TRUE(xtest::TapKey(x, step.key, step.modifier));
    }
    const Point end{791, 701};
    ASSERT_TRUE(WaitFor([&] {
        const Point p = x.PointerPos();
        return p.x == end.x && p.y == end.y;
    })) << "the pointer is at "
        << x.PointerPos().x << "," << x.PointerPos().y;
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(end)); }))
        << "the swatch shows " << *x.PixelAt(SwatchPixel().x, SwatchPixel().y);
    // The arrow is the pointer, over another program's window too.
    std::optional<xtest::CursorImage> cursor;
    EXPECT_TRUE(WaitFor([&] {
        cursor = x.Cursor();
        return cursor && cursor->width == 32 && cursor->xhot == 15 && cursor->yhot == 7 &&
               cursor->At(15, 7) == 0xFF000000u;
    })) << "the pointer is not the arrow";
    // No button holds the drag, and it goes on, past the wait after which a lost release drops.
    std::this_thread::sleep_for(2 * picking::LostRelease::kWait);
    ASSERT_TRUE(Magnifier()) << "the drag ended without its key";
    ASSERT_FALSE(Shows(At(kArrowTip), {0, 0, 0}));
    // Escape is no cancel.
    ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyEscape));
    ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyLeft));
    const Point last{790, 701};
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(last)); }));

    ASSERT_TRUE(xtest::TapKey(x, c.drop));
    EXPECT_TRUE(WaitFor([&] {
        return Shows(At(kArrowTip), {0, 0, 0});
    })) << "the key did not drop the arrow";
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), BoardAt(last)); }))
        << "the held strip shows " << *x.PixelAt(HeldPixel().x, HeldPixel().y);
    EXPECT_TRUE(WaitFor([&] { return !Magnifier(); }));
    // The pointer is free again: where it is, it can be moved without a grab.
    ASSERT_TRUE(x.MoveTo({700, 600}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ProgramKeyboard,
    ::testing::Values(KeyboardCase{"SpaceShiftTab", xtest::kKeySpace, xtest::kKeySpace, true},
                      KeyboardCase{"ReturnTabAllRound", xtest::kKeyReturn, xtest::kKeyReturn,
                                   false},
                      KeyboardCase{"SpaceThenReturn", xtest::kKeySpace, xtest::kKeyReturn, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A drag that a button holds ends only at its release, whatever keys come.
TEST_F(ProgramAids, AMouseDragEndsOnlyAtTheRelease) {
    Board({600, 500});
    const Point first{801, 602};
    const Point second{802, 602};
    ASSERT_TRUE(WaitFor([&] { return Shows(second, BoardAt(second)); }));
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(first));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(first)); }));
    for (const std::uint32_t key : {xtest::kKeySpace, xtest::kKeyReturn, xtest::kKeyEscape}) {
        ASSERT_TRUE(xtest::TapKey(x, key));
    }
    ASSERT_TRUE(x.MoveTo(second));
    EXPECT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(second)); }))
        << "the drag ended at a key";
    EXPECT_FALSE(Shows(At(kArrowTip), {0, 0, 0}));
    x.Release();
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), BoardAt(second)); }));
    EXPECT_TRUE(WaitFor([&] { return Shows(At(kArrowTip), {0, 0, 0}); }));
}

}  // namespace
