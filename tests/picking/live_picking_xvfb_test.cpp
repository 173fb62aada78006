// Picking on a real X server: Form1 on X11Screen, driven by real pointer input
// (XTest) while the Qt event loop runs, against windows of known colours made by
// another client. Each suite expects its own server set-up (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform_loader.h"
#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/x11/reply.h"
#include "support/form_controls.h"
#include "support/real_program.h"
#include "support/x_session.h"
#include "window/form1.h"

namespace {

using xtest::Point;
using xtest::Rgb;

constexpr int kWaitMs = 5000;

using xtest::kArrowCell;
using xtest::kArrowTip;
using xtest::kClient;
using xtest::kHeld;
using xtest::kRelated;
constexpr int kStripRow = 6;

constexpr Rgb kBlack{0, 0, 0};

std::string Hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// Form1 shown on the X server at a given scale factor (QT_SCALE_FACTOR, set by ctest).
class FormOnX : public ::testing::Test {
protected:
    explicit FormOnX(int scale) : scale_(scale) {}

    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run through tests/run-with-xvfb, which selects xcb";
        platform = platform::LoadPlatform();
        ASSERT_TRUE(platform.has_value());
        ASSERT_EQ(platform->desktopPicker, nullptr) << "the X server's root is not readable";
        form = std::make_unique<Form1>(*platform->screen, platform->desktopPicker.get(),
                                       platform->watchRepaints);
        controls.emplace(*form);
        ASSERT_TRUE(controls->ShowAndWait());
        ASSERT_EQ(form->devicePixelRatio(), scale_) << "QT_SCALE_FACTOR did not apply";

        // Everything below aims at these pixels, so make sure the arrow is really there.
        const bool arrowShown = WaitFor([&] {
            return x.PixelAt(OnScreen(kArrowTip).x, OnScreen(kArrowTip).y) == kBlack &&
                   x.PixelAt(OnScreen(kArrowCell).x, OnScreen(kArrowCell).y) != kBlack;
        });
        ASSERT_TRUE(arrowShown) << "the arrow's tip is not black at " << OnScreen(kArrowTip).x
                                << "," << OnScreen(kArrowTip).y;
    }

    void TearDown() override {
        x.ReleaseAll();
        QCoreApplication::processEvents();
    }

    template <class Pred>
    static bool WaitFor(Pred done) {
        return QTest::qWaitFor(done, kWaitMs);
    }

    // The physical screen pixel at the top-left of a logical client pixel.
    Point OnScreen(Point client) const {
        return {scale_ * (kClient.x + client.x), scale_ * (kClient.y + client.y)};
    }
    Point Offset(Point p, int dx, int dy) const { return {p.x + dx, p.y + dy}; }
    bool Shows(Point at, Rgb colour) { return x.PixelAt(at.x, at.y) == colour; }

    QTimer* Timer() { return controls->Timer(); }
    Rgb Swatch() { return Rgb::Of(controls->Swatch()); }

    // A round trip on Qt's own connection: whatever it has drawn is on the screen.
    static void SyncQt() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* qt = x11->connection();
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    }

    // Presses on the arrow's tip and waits until the pick is under way.
    void StartDrag() {
        ASSERT_TRUE(x.MoveTo(OnScreen(kArrowTip)));
        x.Press();
        ASSERT_TRUE(WaitFor([&] { return Timer()->isActive(); }))
            << "the press did not start a pick";
    }

    // Moves there, waits until the swatch follows, and releases.
    void DropAt(Point at, Rgb expected) {
        ASSERT_TRUE(x.MoveTo(at));
        ASSERT_TRUE(WaitFor([&] { return Swatch() == expected; }))
            << "the swatch shows " << Swatch() << " over " << at.x << "," << at.y << ", want "
            << expected;
        x.Release();
        ASSERT_TRUE(WaitFor([&] { return !Timer()->isActive(); }))
            << "the release did not end the pick";
    }

    void Click(Point at) {
        ASSERT_TRUE(x.MoveTo(at));
        x.Press();
        x.Release();
    }

    void ExpectReadouts(Rgb c) {
        EXPECT_EQ(Swatch(), c);
        EXPECT_EQ(controls->Text("Text1"), "RGB(" + std::to_string(c.r) + ", " +
                                               std::to_string(c.g) + ", " + std::to_string(c.b) +
                                               ")");
        EXPECT_EQ(controls->Text("Text2"), Hex(c));
        EXPECT_EQ(controls->Text("Text3"), std::to_string(c.Long()));
        EXPECT_EQ(controls->Slider("SRed")->value(), c.r);
        EXPECT_EQ(controls->Slider("SGreen")->value(), c.g);
        EXPECT_EQ(controls->Slider("SBlue")->value(), c.b);
    }

    xtest::XSession x;
    std::optional<platform::Platform> platform;
    std::unique_ptr<Form1> form;
    std::optional<testsupport::FormControls> controls;  // of `form`, once it is made

private:
    int scale_;
};

class LivePicking : public FormOnX {
protected:
    LivePicking() : FormOnX(1) {}
};

TEST_F(LivePicking, DropOnAnotherWindowTakesItsColourEverywhere) {
    const Rgb teal{0, 96, 200};  // a 0 channel: its related run starts with itself
    x.ColourWindow(600, 400, 120, 90, teal);
    const Point target{650, 440};
    ASSERT_TRUE(WaitFor([&] { return Shows(target, teal); }));
    const Point relatedFirst = Offset(OnScreen(kRelated), 0, kStripRow);
    const Point heldFirst = Offset(OnScreen(kHeld), 8, kStripRow);
    ASSERT_FALSE(Shows(relatedFirst, teal));

    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_NO_FATAL_FAILURE(DropAt(target, teal));

    ExpectReadouts(teal);
    EXPECT_EQ(form->HeldColorList[0], teal.Long());
    EXPECT_EQ(form->HeldColorList[1], 0);
    EXPECT_TRUE(WaitFor([&] { return Shows(heldFirst, teal); }))
        << "held strip shows " << *x.PixelAt(heldFirst.x, heldFirst.y);
    EXPECT_TRUE(WaitFor([&] { return Shows(relatedFirst, teal); }))
        << "related strip's first column shows " << *x.PixelAt(relatedFirst.x, relatedFirst.y);
}

// The pointer leaves the window while the arrow is held: the implicit grab keeps
// the events coming and the cursor stays the arrow, tip at the hot spot.
TEST_F(LivePicking, DragOverTheDesktopCarriesTheArrowAndDropsTheDesktopColour) {
    const Rgb desktop{173, 216, 230};
    x.SetRootColour(desktop);
    const Point target{1000, 800};
    ASSERT_TRUE(WaitFor([&] { return Shows(target, desktop); }));

    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(target));
    ASSERT_TRUE(WaitFor([&] { return Swatch() == desktop; })) << "swatch " << Swatch();

    std::optional<xtest::CursorImage> cursor;
    WaitFor([&] {
        cursor = x.Cursor();
        return cursor && cursor->xhot == 15 && cursor->yhot == 7;
    });
    ASSERT_TRUE(cursor) << "no XFixes cursor image";
    EXPECT_EQ(cursor->width, 32);
    EXPECT_EQ(cursor->height, 32);
    EXPECT_EQ(cursor->xhot, 15);
    EXPECT_EQ(cursor->yhot, 7);
    if (cursor->width == 32 && cursor->height == 32) {
        EXPECT_EQ(cursor->At(15, 7), 0xFF000000u) << "the tip";
        EXPECT_EQ(cursor->At(0, 0) >> 24, 0u) << "outside the arrow";
        EXPECT_EQ(cursor->At(15, 12), 0xFFFFFF00u) << "the shaft's yellow";
    }

    x.Release();
    ASSERT_TRUE(WaitFor([&] { return !Timer()->isActive(); }));
    ExpectReadouts(desktop);
    EXPECT_EQ(form->HeldColorList[0], desktop.Long());
}

// A click on either strip picks the pixel under the pointer, that is the strip's own colour.
TEST_F(LivePicking, ClicksOnTheStripsPickWhatTheyShow) {
    const Rgb teal{0, 96, 200};
    x.ColourWindow(600, 400, 120, 90, teal);
    ASSERT_TRUE(WaitFor([&] { return Shows({650, 440}, teal); }));
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_NO_FATAL_FAILURE(DropAt({650, 440}, teal));

    const Point relatedOrigin = Offset(OnScreen(kRelated), 0, kStripRow);
    ASSERT_TRUE(WaitFor([&] { return Shows(relatedOrigin, teal); }));
    const std::vector<Rgb> related = x.Row(relatedOrigin.x, relatedOrigin.y, 170);
    ASSERT_EQ(related.size(), 170u);

    // Column 50, well inside its 1.7 pixels: a lighter shade of teal.
    const Point shadeAt = Offset(relatedOrigin, 85, 0);
    const Rgb shade = related[85];
    ASSERT_NE(shade, teal);
    ASSERT_NO_FATAL_FAILURE(Click(shadeAt));
    ASSERT_TRUE(WaitFor([&] { return form->HeldColorList[0] == shade.Long(); }))
        << "held " << Rgb::Of(form->HeldColorList[0]) << ", want " << shade;
    ExpectReadouts(shade);
    EXPECT_EQ(form->HeldColorList[1], teal.Long());
    // Let any repaint the click scheduled reach the screen before looking: Qt
    // posts it as an event, and the round trip waits until the server drew it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SyncQt();
    const std::vector<Rgb> after = x.Row(relatedOrigin.x, relatedOrigin.y, 170);
    ASSERT_EQ(after.size(), related.size());
    for (std::size_t column = 0; column < after.size(); ++column) {
        ASSERT_EQ(after[column], related[column])
            << "the related strip changed at pixel " << column;
    }

    // The held strip now shows shade, teal: the second swatch gives teal back.
    const Point second = Offset(OnScreen(kHeld), 17 + 8, kStripRow);
    ASSERT_TRUE(WaitFor([&] {
        return Shows(Offset(OnScreen(kHeld), 8, kStripRow), shade) && Shows(second, teal);
    }));
    ASSERT_NO_FATAL_FAILURE(Click(second));
    ASSERT_TRUE(WaitFor([&] { return form->HeldColorList[0] == teal.Long(); }))
        << "held " << Rgb::Of(form->HeldColorList[0]) << ", want " << teal;
    ExpectReadouts(teal);
    EXPECT_EQ(form->HeldColorList[1], shade.Long());
    EXPECT_EQ(form->HeldColorList[2], teal.Long());
}

// One wide screen split into two monitors side by side by xrandr before the test starts.
class TwoMonitors : public FormOnX {
protected:
    TwoMonitors() : FormOnX(1) {}
};

TEST_F(TwoMonitors, DropOnTheSecondMonitorTakesThatPixel) {
    const QList<QScreen*> monitors = QGuiApplication::screens();
    ASSERT_EQ(monitors.size(), 2) << "the server was not split into two monitors";
    EXPECT_EQ(monitors[0]->geometry(), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(monitors[1]->geometry(), QRect(1280, 0, 1280, 1024));

    const Rgb orange{250, 140, 10};
    x.ColourWindow(2400, 900, 160, 124, orange);  // up to the screen's far corner
    struct Case {
        Point at;
        const char* where;
    };
    for (const Case& drop : {Case{{2480, 960}, "inside"}, Case{{2559, 1023}, "last pixel"}}) {
        SCOPED_TRACE(drop.where);
        ASSERT_TRUE(WaitFor([&] { return Shows(drop.at, orange); }));
        ASSERT_NO_FATAL_FAILURE(StartDrag());
        ASSERT_NO_FATAL_FAILURE(DropAt(drop.at, orange));
        ExpectReadouts(orange);
        EXPECT_EQ(form->HeldColorList[0], orange.Long());
        // Put something else in front so the next drop must sample again.
        ASSERT_TRUE(x.MoveTo({600, 600}));
        form->SampleScreen();
        ASSERT_NE(Swatch(), orange);
    }
}

// QT_SCALE_FACTOR=2: Qt lays out in logical pixels, the X server and the sampler
// work in physical ones.
class ScaledPicking : public FormOnX {
protected:
    ScaledPicking() : FormOnX(2) {}
};

TEST_F(ScaledPicking, WindowDoublesAndEveryPhysicalPixelReadsExactly) {
    auto geometry = platform::Own(xcb_get_geometry_reply(
        x.Connection(), xcb_get_geometry(x.Connection(), static_cast<xcb_window_t>(form->winId())),
        nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 2 * testsupport::kWindowWidth);
    EXPECT_EQ(geometry->height, 2 * testsupport::kWindowHeight);
    EXPECT_EQ(geometry->x, 2 * kClient.x);
    EXPECT_EQ(geometry->y, 2 * kClient.y);

    const Rgb even{255, 0, 128};
    const Rgb odd{0, 200, 64};
    const Point corner{801, 601};
    x.Checkerboard(corner.x, corner.y, 41, 41, even, odd);
    auto expected = [&](Point p) {
        return (p.x - corner.x + p.y - corner.y) % 2 == 0 ? even : odd;
    };

    for (const Point p : {Point{810, 610}, Point{811, 610}, Point{810, 611}, Point{811, 611},
                          Point{801, 602}, Point{841, 641}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        ASSERT_TRUE(WaitFor([&] { return Shows(p, expected(p)); })) << "checkerboard not on screen";
        ASSERT_TRUE(x.MoveTo(p));
        form->SampleScreen();
        EXPECT_EQ(Swatch(), expected(p));
    }

    // The arrow's tip sits at twice its logical offset; a press there starts the pick.
    const Point oddPixel{811, 610};
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    // The pointer is drawn at twice the size with its hot spot still on the tip.
    std::optional<xtest::CursorImage> cursor;
    ASSERT_TRUE(WaitFor([&] {
        cursor = x.Cursor();
        return cursor && cursor->width == 64;
    })) << "the arrow pointer never showed at twice its size";
    EXPECT_EQ(cursor->height, 64);
    EXPECT_EQ(cursor->xhot, 30);
    EXPECT_EQ(cursor->yhot, 14);
    EXPECT_EQ(cursor->At(30, 14), 0xFF000000u) << "the tip";
    EXPECT_EQ(cursor->At(29, 14) >> 24, 0u) << "left of the tip";
    ASSERT_NO_FATAL_FAILURE(DropAt(oddPixel, odd));
    ExpectReadouts(odd);
    EXPECT_EQ(form->HeldColorList[0], odd.Long());
}

}  // namespace
