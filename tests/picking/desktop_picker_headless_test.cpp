// Where only our own window can be read (XWayland), a drop elsewhere asks the
// desktop's colour picker; here an in-memory picker answers as the desktop would.
// The screen in memory stands for our own window: points inside it read exactly,
// points outside read as nothing, like the desktop under XWayland.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "colour/colour_value.h"
#include "platform/widgets/picture_box.h"
#include "support/case_name.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"
#include "window/form1.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using testsupport::PrintTo;

constexpr platform::ScreenPoint kOnOurWindow{8, 8};
constexpr platform::ScreenPoint kOutside{-5, -5};  // not our window
constexpr ColorValue kPicked = Compose(10, 200, 30);
constexpr ColorValue kFirst = Compose(90, 60, 30);  // on the screen, picked before each case

class DesktopPickerTest : public testsupport::FormOnMemoryScreen, public ::testing::Test {
public:
    DesktopPickerTest() : FormOnMemoryScreen({}, testsupport::DesktopPicker::InMemory) {}
    void SetUp() override {
        screen.SetReach(platform::Reach::OwnWindowsOnly);
        ASSERT_NO_FATAL_FAILURE(Show());
        // One exact pick from our own window first, so that there is a colour to keep.
        screen.Fill(kFirst);
        Drop();
        ASSERT_EQ(form.HeldColorList[0], kFirst);
        ASSERT_FALSE(picker.RequestOpen());
    }

    // A drag on our own window, or one that ends `at` somewhere else.
    void Drop(platform::ScreenPoint at = kOnOurWindow) { DragAndDrop(at); }
    int Notices() {
        return static_cast<int>(
            form.findChildren<QMessageBox*>(QStringLiteral("NoColourPicker")).size());
    }
};

struct AnswerCase {
    const char* name;
    // What happens after one drop outside our window has asked the picker.
    std::function<void(DesktopPickerTest&)> then;
    ColorValue newestHeld;
    ColorValue secondHeld;
    int requests;
    int notices;
};

class DesktopPickerAnswers : public DesktopPickerTest,
                             public ::testing::WithParamInterface<AnswerCase> {};

const AnswerCase kAnswers[] = {
    {"colour", [](DesktopPickerTest& t) { t.picker.Answer(kPicked); }, kPicked, kFirst, 1, 0},
    {"cancel", [](DesktopPickerTest& t) { t.picker.Cancel(); }, kFirst, 0, 1, 0},
    {"failure_told_once",
     [](DesktopPickerTest& t) {
         t.picker.Fail();
         t.Drop(kOutside);
         t.picker.Fail();
     },
     kFirst, 0, 2, 1},
    {"picker_without_a_colour_says_nothing",
     [](DesktopPickerTest& t) {
         t.picker.Fail(platform::ColourPicker::Failure::NoColour);
         t.Drop(kOutside);
         t.picker.Fail(platform::ColourPicker::Failure::NoColour);
     },
     kFirst, 0, 2, 0},
    {"answer_after_a_new_drag_began_is_ignored",
     [](DesktopPickerTest& t) {
         t.PressArrow();
         t.picker.Answer(kPicked);
         EXPECT_EQ(t.Swatch(), kFirst);
         t.screen.MovePointer(kOutside);
         t.ReleaseArrowAt(testsupport::kAwayFromTheArrow);
         t.picker.Cancel();
     },
     kFirst, 0, 2, 0},
    {"second_drop_while_open_asks_anew",
     [](DesktopPickerTest& t) {
         t.Drop(kOutside);
         t.picker.Answer(kPicked);
     },
     kPicked, kFirst, 2, 0},
    {"drop_on_own_window_while_open_still_picks",
     [](DesktopPickerTest& t) {
         t.screen.Fill(kPicked);
         t.Drop();
     },
     kPicked, kFirst, 1, 0},
};

TEST_P(DesktopPickerAnswers, OnlyAPickedColourIsDropped) {
    const AnswerCase& c = GetParam();
    const QImage strip = RelatedStrip();
    Drop(kOutside);
    // Nothing was read yet, so nothing is dropped yet, and the window is idle again.
    EXPECT_EQ(form.HeldColorList[0], kFirst);
    EXPECT_EQ(form.HeldColorList[1], 0);
    EXPECT_TRUE(picker.RequestOpen());
    EXPECT_FALSE(Find<QTimer>(form, "Timer1")->isActive());
    EXPECT_TRUE(Box("Picture1")->HasPicture());
    EXPECT_TRUE(form.UpdateRelated);

    c.then(*this);

    EXPECT_EQ(form.HeldColorList[0], c.newestHeld);
    EXPECT_EQ(form.HeldColorList[1], c.secondHeld);
    EXPECT_EQ(Swatch(), c.newestHeld);
    EXPECT_EQ(TextOf(form, "Text3"), std::to_string(c.newestHeld));
    EXPECT_EQ(static_cast<int>(picker.Requests().size()), c.requests);
    EXPECT_EQ(Notices(), c.notices);
    EXPECT_TRUE(form.UpdateRelated);
    EXPECT_EQ(RelatedStrip() == strip, c.newestHeld == kFirst);
    for (const std::uint32_t parent : picker.Requests()) {
        EXPECT_EQ(parent, static_cast<std::uint32_t>(form.winId()));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DesktopPickerAnswers, ::testing::ValuesIn(kAnswers),
                         testsupport::CaseName<AnswerCase>);

TEST_F(DesktopPickerTest, AnswerAfterTheWindowClosedIsIgnored) {
    Drop(kOutside);
    form.close();
    EXPECT_TRUE(picker.Answer(kPicked));
    EXPECT_EQ(form.HeldColorList[0], kFirst);
    EXPECT_EQ(Swatch(), kFirst);

    // A second window on the same picker asks, and is gone altogether before the answer.
    {
        Form1 gone(screen, &picker);
        const testsupport::FormControls goneControls(gone);
        ASSERT_TRUE(goneControls.ShowAndWait());
        goneControls.PressArrow();
        screen.MovePointer(kOutside);
        goneControls.ReleaseArrowAt(testsupport::kAwayFromTheArrow);
        ASSERT_TRUE(picker.RequestOpen());
    }
    EXPECT_TRUE(picker.Answer(kPicked));
    EXPECT_EQ(form.HeldColorList[0], kFirst) << "the closed window took the answer";
}

TEST_F(DesktopPickerTest, TicksOutsideOurWindowKeepTheColour) {
    PressArrow();
    screen.MovePointer(kOutside);
    // Some ticks run there; each reads nothing.
    const long ticks = screen.ContextsAcquired();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ContextsAcquired() >= ticks + 3; }));
    EXPECT_EQ(Swatch(), kFirst);
    EXPECT_EQ(TextOf(form, "Text3"), std::to_string(kFirst));
    ReleaseArrowAt(testsupport::kAwayFromTheArrow);
    EXPECT_EQ(form.HeldColorList[1], 0);
}

// A release that comes after the lost-release rule has dropped (the X server said
// the button was up long before Qt handed the release on) is that same drop: it
// asks the desktop no second time, which would close the picker the user sees.
TEST_F(DesktopPickerTest, ALateReleaseAfterALostReleaseAsksNoMore) {
    PressArrow();
    screen.MovePointer(kOutside);
    screen.HoldButtons(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.RequestOpen(); }, 2000));
    ASSERT_EQ(picker.Requests().size(), 1u);
    ReleaseArrowAt(testsupport::kAwayFromTheArrow);
    EXPECT_EQ(picker.Requests().size(), 1u);
    EXPECT_TRUE(picker.Closed().empty());
    ASSERT_TRUE(picker.Answer(kPicked));
    EXPECT_EQ(form.HeldColorList[0], kPicked);
    EXPECT_EQ(form.HeldColorList[1], kFirst);
    screen.HoldButtons(true);
}

// Under XWayland the last pixel read on the way out is one of our own window's;
// outside it, and after a pick that brought no colour, the window shows the
// colour it had before the drag.
TEST_F(DesktopPickerTest, LeavingOurWindowShowsTheColourFromBeforeTheDrag) {
    constexpr ColorValue kOurBackground = Compose(243, 243, 243);
    screen.Fill(kOurBackground);
    PressArrow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Swatch() == kOurBackground; }));
    screen.MovePointer(kOutside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Swatch() == kFirst; }));
    EXPECT_EQ(TextOf(form, "Text3"), std::to_string(kFirst));

    // A release on our own window just before the last tick moved off it.
    screen.MovePointer({8, 8});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Swatch() == kOurBackground; }));
    screen.MovePointer(kOutside);
    ReleaseArrowAt(testsupport::kAwayFromTheArrow);
    EXPECT_EQ(Swatch(), kFirst);
    ASSERT_TRUE(picker.Cancel());
    EXPECT_EQ(Swatch(), kFirst);
    EXPECT_EQ(TextOf(form, "Text1"), "RGB(90, 60, 30)");
    EXPECT_EQ(form.HeldColorList[0], kFirst);
    EXPECT_EQ(form.HeldColorList[1], 0);
}

// The one notice when nothing outside our window can be read says both why the
// compositor could not be read and that no picker answered, under a title of
// its own.
struct NoticeCase {
    const char* name;
    const char* waylandDisplay;  // nullptr: unset
    const char* saysWhy;
};

class NoPickerNotice : public DesktopPickerTest, public ::testing::WithParamInterface<NoticeCase> {
public:
    void SetUp() override {
        saved_ = qgetenv("WAYLAND_DISPLAY");
        hadDisplay_ = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
        if (GetParam().waylandDisplay == nullptr) {
            qunsetenv("WAYLAND_DISPLAY");
        } else {
            qputenv("WAYLAND_DISPLAY", GetParam().waylandDisplay);
        }
        DesktopPickerTest::SetUp();
    }
    void TearDown() override {
        if (hadDisplay_) {
            qputenv("WAYLAND_DISPLAY", saved_);
        } else {
            qunsetenv("WAYLAND_DISPLAY");
        }
    }

private:
    QByteArray saved_;
    bool hadDisplay_ = false;
};

TEST_P(NoPickerNotice, SaysTheScreenAndThePickerCouldNotBeRead) {
    Drop(kOutside);
    ASSERT_TRUE(picker.Fail());
    const auto boxes = form.findChildren<QMessageBox*>(QStringLiteral("NoColourPicker"));
    ASSERT_EQ(boxes.size(), 1);
    const QMessageBox& box = *boxes.front();
    EXPECT_EQ(box.windowTitle().toStdString(), "Picking outside this window");
    EXPECT_NE(box.windowTitle(), form.windowTitle());
    const std::string text = box.text().toStdString();
    EXPECT_NE(text.find("The screen outside this window could not be read"), std::string::npos)
        << text;
    EXPECT_NE(text.find(GetParam().saysWhy), std::string::npos) << text;
    EXPECT_NE(text.find("no colour picker could be asked"), std::string::npos) << text;
    EXPECT_NE(text.find("desktop portal"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Notice, NoPickerNotice,
                         ::testing::Values(NoticeCase{"no_wayland_display", nullptr,
                                                      "WAYLAND_DISPLAY is not set"},
                                           NoticeCase{"compositor_without_capture", "wayland-9",
                                                      "the Wayland compositor"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
