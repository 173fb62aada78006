// The drag aids against a screen held in memory: the magnifier shows the area
// of each tick's one read and goes at the drop, the arrow keys nudge the
// pointer during a drag and only then, a screen that cannot read an area
// switches both off, and the keyboard alone picks from the arrow box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "colour/copy_forms.h"
#include "picking/lost_release.h"
#include "picking/magnifier.h"
#include "picking/magnifier_placement.h"
#include "platform/geometry.h"
#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::kAreaRadius;
using platform::kAreaSide;
using platform::kInvalidPixel;
using platform::ScreenPoint;

// The magnifier and the arrow at scale 1, as the tests' screen is, with the
// magnifier's cells alone (no text band).
const picking::MagnifierSize kMagnifier = picking::MagnifierSizeFor(1.0);
constexpr picking::PointerImage kArrow{};

// Every pixel of the screen a colour of its own.
ColorValue Unique(ScreenPoint p) {
    return Compose(p.x % 256, p.y % 256, 16 * (p.x / 256) + p.y / 256);
}

QImage UniqueScreen() {
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const ColorValue c = Unique({x, y});
            image.setPixel(x, y, qRgb(c & 255, (c >> 8) & 255, (c >> 16) & 255));
        }
    }
    return image;
}

class AidsTest : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    AidsTest() : FormOnMemoryScreen(UniqueScreen()) {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
    void TearDown() override {
        if (Timer()->isActive()) ReleaseArrow();
    }

    picking::Magnifier* Magnifier() { return Find<picking::Magnifier>(form, "Magnifier"); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(form.windowHandle(), key, modifiers);
    }
};

TEST_F(AidsTest, MagnifierShowsTheAreaOfTheTicksOneReadBesideThePointer) {
    const ScreenPoint at{500, 420};  // outside the window, which ends at 338, 307
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible());
    picking::Magnifier& m = *Magnifier();
    QTRY_COMPARE(m.Shown().centre, at);
    EXPECT_EQ(Swatch(), Unique(at));
    for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
        for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
            ASSERT_EQ(m.Shown().At(dx, dy), Unique({at.x + dx, at.y + dy})) << dx << "," << dy;
        }
    }
    // Painted a cell to a pixel inside the frame: the centre cell's middle.
    const int middle = kMagnifier.frame + kAreaRadius * kMagnifier.cell + kMagnifier.cell / 2;
    EXPECT_EQ(m.Picture().pixelColor(middle, middle).rgb() & 0xFFFFFF,
              QColor(Unique(at) & 255, (Unique(at) >> 8) & 255, Unique(at) >> 16).rgb() & 0xFFFFFF);
    // No second read for the magnifier: one pixel read per sample.
    EXPECT_EQ(screen.Reads(), screen.ContextsAcquired());

    const QRect place = m.geometry();
    EXPECT_FALSE(place.intersects(
        QRect(at.x - kArrow.hotX, at.y - kArrow.hotY, kArrow.width, kArrow.height)))
        << "covers the arrow";
    EXPECT_FALSE(
        place.intersects(QRect(at.x - kAreaRadius, at.y - kAreaRadius, kAreaSide, kAreaSide)))
        << "covers the area";
    EXPECT_TRUE(m.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(m.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(m.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(m.windowType(), Qt::ToolTip);  // no taskbar entry

    ReleaseArrow();
    EXPECT_FALSE(m.isVisible());
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(form.HeldColorList[0], Unique(at));
}

TEST_F(AidsTest, OffTheScreenTheAreaIsEmptyAndTheReadStaysExact) {
    const ScreenPoint corner{799, 0};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(corner));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible() &&
                Magnifier()->Shown().centre == corner);
    const platform::PixelArea& area = Magnifier()->Shown();
    EXPECT_EQ(area.At(0, 0), Unique(corner));
    EXPECT_EQ(area.At(-kAreaRadius, kAreaRadius),
              Unique({corner.x - kAreaRadius, corner.y + kAreaRadius}));
    EXPECT_EQ(area.At(1, 0), kInvalidPixel);
    EXPECT_EQ(area.At(0, -1), kInvalidPixel);
    EXPECT_EQ(Swatch(), Unique(corner));
    // It turned to the left of the arrow and stayed on the screen.
    EXPECT_LE(Magnifier()->geometry().right(), corner.x - kArrow.hotX);
    EXPECT_GE(Magnifier()->geometry().top(), 0);
}

TEST_F(AidsTest, ArrowKeysNudgeThePointerDuringADragAndTheDropTakesTheLastPixel) {
    ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_COMPARE(Swatch(), Unique(at));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int dx;
        int dy;
    };
    const Step steps[] = {{Qt::Key_Right, {}, 1, 0},
                          {Qt::Key_Down, {}, 0, 1},
                          {Qt::Key_Left, Qt::ShiftModifier, -10, 0},
                          {Qt::Key_Up, Qt::ShiftModifier, 0, -10},
                          {Qt::Key_Left, {}, -1, 0}};
    for (const Step& step : steps) {
        Key(step.key, step.modifiers);
        at = {at.x + step.dx, at.y + step.dy};
        ASSERT_EQ(screen.GetCursorPos().at, at);
        QTRY_COMPARE(Swatch(), Unique(at));
    }
    ReleaseArrow();
    EXPECT_EQ(form.HeldColorList[0], Unique({490, 411}));

    // Outside a drag the keys are the slider's again, and the pointer stays.
    auto* red = Find<platform::ScrollBar>(form, "SRed");
    red->setFocus();
    const int before = red->value();
    Key(Qt::Key_Right);
    EXPECT_EQ(red->value(), before + 1);
    EXPECT_EQ(screen.GetCursorPos().at, at);
}

// The keys that reach a control, as it receives them.
class KeysReceived final : public QObject {
public:
    explicit KeysReceived(QWidget& control) { control.installEventFilter(this); }
    std::vector<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            keys.push_back(static_cast<const QKeyEvent*>(event)->key());
        }
        return false;
    }
};

// During a drag the keys come to the arrow wherever the focus is, and each is
// taken by the first that wants it: Space and Return only by a drag that the
// keys hold, the arrow keys by nudging, and every other key goes on to the
// focused control as it would without the drag.
TEST_F(AidsTest, DuringAMouseDragTheArrowKeysNudgeAndTheOthersReachTheFocusedControl) {
    const ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QWidget* text2 = Line("Text2");
    text2->setFocus();
    ASSERT_TRUE(text2->hasFocus());
    const KeysReceived received(*text2);
    struct Step {
        Qt::Key key;
        bool reachesText2;
        int dx;
    };
    const Step steps[] = {{Qt::Key_A, true, 0},      {Qt::Key_Right, false, 1},
                          {Qt::Key_Space, true, 0},  {Qt::Key_Return, true, 0},
                          {Qt::Key_Left, false, -1}, {Qt::Key_Home, true, 0}};
    std::vector<int> expected;
    ScreenPoint now = at;
    for (const Step& step : steps) {
        const std::unique_ptr<char[]> keyName(QTest::toString(step.key));  // ours to free
        SCOPED_TRACE(keyName.get());
        Key(step.key);
        if (step.reachesText2) {
            expected.push_back(step.key);
        }
        now.x += step.dx;
        EXPECT_EQ(received.keys, expected);
        EXPECT_EQ(screen.GetCursorPos().at, now);
        EXPECT_TRUE(Timer()->isActive()) << "a key ended a drag that a button holds";
    }
    ReleaseArrow();
    EXPECT_FALSE(Timer()->isActive());
}

TEST_F(AidsTest, NudgingStopsAtTheScreensEdge) {
    ASSERT_NO_FATAL_FAILURE(StartDragAt({3, 2}));
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(screen.GetCursorPos().at, (ScreenPoint{0, 0}));
    QTRY_COMPARE(Swatch(), Unique({0, 0}));
}

// Where the pointer is beside our window, the magnifier goes where it leaves
// the window (and the readouts in it) uncovered.
TEST_F(AidsTest, MagnifierNeverCoversOurWindow) {
    const QRect window = form.frameGeometry();  // physical too, at scale 1
    ASSERT_NO_FATAL_FAILURE(StartDragAt({500, 420}));
    const ScreenPoint around[] = {{100, 200}, {26, 150},  {130, 300}, {60, 20},  {200, 60},
                                  {345, 200}, {240, 330}, {130, 112}, {30, 320}, {400, 110}};
    for (const ScreenPoint at : around) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        screen.MovePointer(at);
        Tick();
        ASSERT_TRUE(Magnifier()->isVisible());
        ASSERT_EQ(Magnifier()->Shown().centre, at);
        EXPECT_FALSE(Magnifier()->geometry().intersects(window))
            << "covers the window at " << Magnifier()->geometry().x() << ","
            << Magnifier()->geometry().y();
    }
}

// The screen hears from the aids where the magnifier is whenever it moves, and
// that it has gone: a screen whose source shows our own windows never takes
// the magnifier's pixels for the screen's.
TEST_F(AidsTest, TheScreenHearsWhereTheMagnifierIs) {
    auto place = [&] {
        return platform::ToPhysical(Magnifier()->geometry(), *Magnifier()->screen());
    };
    ASSERT_NO_FATAL_FAILURE(StartDragAt({500, 420}));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible());
    for (const ScreenPoint at : {ScreenPoint{500, 420}, ScreenPoint{100, 400}, {700, 80}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        screen.MovePointer(at);
        Tick();
        ASSERT_EQ(Magnifier()->Shown().centre, at);
        EXPECT_EQ(screen.Overlay(), place());
    }
    ReleaseArrow();
    EXPECT_FALSE(Magnifier()->isVisible());
    EXPECT_TRUE(screen.Overlay().Empty());
}

// Under the cells, the colour that a drop would pick, as the HTML readout
// writes it, in the window's font.
TEST_F(AidsTest, MagnifierShowsThePickedColoursHtmlUnderItsCells) {
    auto band = [&] { return Magnifier()->Picture().copy(Magnifier()->Band()); };
    // The text as the window's font draws it in the middle of a band like that.
    auto written = [&](const QImage& like, ColorValue colour) {
        QImage image(like.size(), like.format());
        image.fill(form.palette().color(QPalette::Window));
        QPainter painter(&image);
        painter.setFont(form.font());
        painter.setPen(form.palette().color(QPalette::WindowText));
        painter.drawText(image.rect(), Qt::AlignCenter,
                         QString::fromStdString(colour::CopyText(colour, colour::CopyForm::Html)));
        return image;
    };
    const ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible() &&
                Magnifier()->Shown().centre == at);
    const QImage first = band();
    ASSERT_FALSE(first.isNull());
    // Below the cells, inside the frame, and tall enough for a line of the font.
    EXPECT_EQ(Magnifier()->Band().top(), kMagnifier.frame + kAreaSide * kMagnifier.cell);
    EXPECT_GE(Magnifier()->Band().height(), QFontMetrics(form.font()).height());
    EXPECT_EQ(Magnifier()->Picture().height(), kMagnifier.frame + kAreaSide * kMagnifier.cell +
                                                   Magnifier()->Band().height() + kMagnifier.frame);
    EXPECT_EQ(Magnifier()->geometry().height(), Magnifier()->Picture().height());
    EXPECT_EQ(first, written(first, Unique(at))) << "not the text of " << Unique(at);
    EXPECT_NE(first, written(first, Unique({at.x + 1, at.y})));

    // Legible: dark ink on the light band, all of it inside the band.
    QRect ink;
    int darkest = 255;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const int grey = qGray(first.pixel(x, y));
            darkest = std::min(darkest, grey);
            if (first.pixel(x, y) != form.palette().color(QPalette::Window).rgb()) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_LT(darkest, 64);
    EXPECT_GT(qGray(form.palette().color(QPalette::Window).rgb()), 160);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.left(), 0);
    EXPECT_GT(ink.top(), 0);
    EXPECT_LT(ink.right(), first.width() - 1);
    EXPECT_LT(ink.bottom(), first.height() - 1);

    // The next pixel: another colour, another text.
    screen.MovePointer({at.x + 1, at.y});
    Tick();
    EXPECT_EQ(Magnifier()->ShownColour(), Unique({at.x + 1, at.y}));
    EXPECT_EQ(band(), written(first, Unique({at.x + 1, at.y})));
}

// Where the magnifier itself covers the pointer, a read would take its pixels:
// that read is refused, so the pick keeps its colour, and the magnifier moves away.
TEST_F(AidsTest, AReadUnderTheMagnifierIsRefused) {
    const ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible() &&
                Magnifier()->Shown().centre == at);
    const QRect place = Magnifier()->geometry();  // physical too, at scale 1
    const ScreenPoint under{place.center().x(), place.center().y()};
    ASSERT_EQ(Swatch(), Unique(at));

    screen.MovePointer(under);
    const long reads = screen.Reads();
    Tick();
    EXPECT_EQ(screen.Reads(), reads) << "read the magnifier's own pixels";
    EXPECT_EQ(Swatch(), Unique(at));
    ASSERT_TRUE(Magnifier()->isVisible());
    EXPECT_FALSE(Magnifier()->geometry().contains(place.center())) << "stayed over the pointer";

    Tick();
    EXPECT_EQ(Swatch(), Unique(under));
}

// As on a Wayland session: the drag works as ever, with no magnifier and no nudging.
TEST_F(AidsTest, AScreenThatCannotReadAnAreaGetsNoAids) {
    screen.SetAreaReadable(false);
    const ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_COMPARE(Swatch(), Unique(at));
    const long ticks = screen.ContextsAcquired();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ContextsAcquired() >= ticks + 3; }));
    Key(Qt::Key_Right);
    EXPECT_EQ(screen.GetCursorPos().at, at);
    EXPECT_TRUE(Magnifier() == nullptr || !Magnifier()->isVisible());
    ReleaseArrow();
    EXPECT_EQ(form.HeldColorList[0], Unique(at));
}

// --- Picking from the keyboard --------------------------------------------------

// A key on the focused control (or the grabber), with its modifiers; `repeat`
// as a held key repeats it.
struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = {};
    bool repeat = false;
};
// The mouse on the arrow box, pressed or released.
struct Mouse {
    bool press;
};
// The focus goes to the control of that name.
struct FocusOn {
    const char* control;
};
// Timer1's ticks run for a while, longer than a lost release waits.
struct Ticks {};
using KeyStep = std::variant<Press, Mouse, FocusOn, Ticks>;

// Where the drag stands after a step.
enum class Then { Idle, Dragging };

struct KeyCase {
    std::string name;
    ScreenPoint start;                            // the pointer, before the first step
    std::vector<std::pair<KeyStep, Then>> steps;  // each with the state after it
    std::optional<ScreenPoint> dropped;           // the pixel picked at the last drop
    int drops = 0;                                // pushes onto the held list
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// From the pointer's start, the steps that the arrow keys take it: its place in the table is
// the box's centre, as the first Space or Return puts it there, with these offsets.
constexpr ScreenPoint kAway{500, 420};
constexpr ScreenPoint kCentreMark{-10000, -10000};  // stands for the box's centre
constexpr ScreenPoint FromCentre(int dx, int dy) {
    return {kCentreMark.x + dx, kCentreMark.y + dy};
}

using enum Then;
// clang-format off
const KeyCase kKeyCases[] = {
    {"SpaceLiftsArrowsNudgeSpaceDrops", kAway,
     {{Press{Qt::Key_Space}, Dragging}, {Press{Qt::Key_Right}, Dragging},
      {Press{Qt::Key_Right}, Dragging}, {Press{Qt::Key_Down, Qt::ShiftModifier}, Dragging},
      {Press{Qt::Key_Left, Qt::ShiftModifier}, Dragging}, {Press{Qt::Key_Space}, Idle}},
     FromCentre(-8, 10), 1},
    {"ReturnLiftsAndReturnDrops", kAway,
     {{Press{Qt::Key_Return}, Dragging}, {Press{Qt::Key_Up}, Dragging},
      {Press{Qt::Key_Return}, Idle}},
     FromCentre(0, -1), 1},
    {"KeypadEnterToo", kAway,
     {{Press{Qt::Key_Enter, Qt::KeypadModifier}, Dragging}, {Press{Qt::Key_Left}, Dragging},
      {Press{Qt::Key_Enter, Qt::KeypadModifier}, Idle}},
     FromCentre(-1, 0), 1},
    {"SpaceLiftsReturnDrops", kAway,
     {{Press{Qt::Key_Space}, Dragging}, {Press{Qt::Key_Return}, Idle}}, FromCentre(0, 0), 1},
    {"APointerOverTheBoxStaysWhereItIs", FromCentre(-14, 12),
     {{Press{Qt::Key_Space}, Dragging}, {Press{Qt::Key_Space}, Idle}}, FromCentre(-14, 12), 1},
    {"AHeldKeyRepeatsNothing", kAway,
     {{Press{Qt::Key_Space}, Dragging}, {Press{Qt::Key_Space, {}, true}, Dragging},
      {Press{Qt::Key_Space, {}, true}, Dragging}, {Press{Qt::Key_Space}, Idle}},
     FromCentre(0, 0), 1},
    {"EscapeIsNoCancel", kAway,
     {{Press{Qt::Key_Space}, Dragging}, {Press{Qt::Key_Escape}, Dragging},
      {Press{Qt::Key_Space}, Idle}},
     FromCentre(0, 0), 1},
    {"NoButtonIsLostFromAKeyboardDrag", kAway,
     {{Press{Qt::Key_Space}, Dragging}, {Ticks{}, Dragging}, {Press{Qt::Key_Space}, Idle}},
     FromCentre(0, 0), 1},
    {"TheDropKeyCountsWhereverTheFocusWent", kAway,
     {{Press{Qt::Key_Space}, Dragging}, {Press{Qt::Key_Tab}, Dragging},
      {Press{Qt::Key_Return}, Idle}},
     FromCentre(0, 0), 1},
    {"OnAnotherControlNothing", kAway,
     {{FocusOn{"Text2"}, Idle}, {Press{Qt::Key_Space}, Idle}, {Press{Qt::Key_Return}, Idle}},
     std::nullopt, 0},
    {"CtrlSpaceIsNoPick", kAway, {{Press{Qt::Key_Space, Qt::ControlModifier}, Idle}}, std::nullopt, 0},
    // A drag that a button holds ends only at the release.
    {"AMouseDragIgnoresSpaceAndReturn", kAway,
     {{Mouse{true}, Dragging}, {Press{Qt::Key_Space}, Dragging}, {Press{Qt::Key_Return}, Dragging},
      {Ticks{}, Dragging}, {Mouse{false}, Idle}},
     kAway, 1},
    // A press during a keyboard drag repeats the lift, and its release drops.
    {"APressDuringAKeyboardDragAndItsReleaseDrop", kAway,
     {{Press{Qt::Key_Space}, Dragging}, {Mouse{true}, Dragging}, {Mouse{false}, Idle}},
     FromCentre(0, 0), 1},
};
// clang-format on

class KeyboardPick : public AidsTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    ScreenPoint Centre() {
        const QPoint centre = Box("Picture1")->mapToGlobal(Box("Picture1")->rect().center());
        return {centre.x(), centre.y()};
    }
    ScreenPoint Resolve(ScreenPoint p) {
        if (p.x > kCentreMark.x + 1000) return p;
        return {Centre().x + p.x - kCentreMark.x, Centre().y + p.y - kCentreMark.y};
    }
    void Do(const KeyStep& step) {
        if (const auto* press = std::get_if<Press>(&step)) {
            if (press->repeat) {
                QKeyEvent repeated(QEvent::KeyPress, press->key, press->modifiers, QString(), true);
                QCoreApplication::sendEvent(QWidget::keyboardGrabber() != nullptr
                                                ? QWidget::keyboardGrabber()
                                                : QApplication::focusWidget(),
                                            &repeated);
            } else {
                Key(press->key, press->modifiers);
            }
        } else if (const auto* mouse = std::get_if<Mouse>(&step)) {
            if (mouse->press) {
                PressArrow();
            } else {
                ReleaseArrow();
            }
        } else if (const auto* focus = std::get_if<FocusOn>(&step)) {
            Find<QWidget>(form, focus->control)->setFocus();
        } else {
            const long reads = screen.ContextsAcquired();
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ContextsAcquired() >= reads + 5; }));
            QTest::qWait(static_cast<int>(2 * picking::LostRelease::kWait.count()));
        }
    }
};

TEST_P(KeyboardPick, KeySequence) {
    const KeyCase& c = GetParam();
    // The keyboard drag holds no button, as the server would report.
    screen.HoldButtons(false);
    screen.MovePointer(Resolve(c.start));
    Box("Picture1")->setFocus();
    ASSERT_TRUE(Box("Picture1")->hasFocus());
    int step = 0;
    for (const auto& [what, then] : c.steps) {
        SCOPED_TRACE("step " + std::to_string(++step));
        // The mouse's button is held from its press to its release, and no longer.
        if (const auto* mouse = std::get_if<Mouse>(&what)) {
            screen.HoldButtons(mouse->press);
        }
        ASSERT_NO_FATAL_FAILURE(Do(what));
        const bool dragging = then == Dragging;
        ASSERT_EQ(Timer()->isActive(), dragging);
        // The four steps of a press, or the arrow back after a drop.
        EXPECT_EQ(Box("Picture1")->HasPicture(), !dragging);
        EXPECT_EQ(Box("Picture1")->testAttribute(Qt::WA_SetCursor), dragging);
        EXPECT_EQ(form.UpdateRelated, !dragging);
        if (dragging) {
            QTRY_COMPARE(Swatch(), Unique(screen.GetCursorPos().at));
        }
    }
    // Nothing grabbed once the drag is over.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    int drops = 0;
    for (const ColorValue held : form.HeldColorList) drops += held != 0 ? 1 : 0;
    EXPECT_EQ(drops, c.drops);
    if (c.dropped) {
        EXPECT_EQ(screen.GetCursorPos().at, Resolve(*c.dropped));
        EXPECT_EQ(form.HeldColorList[0], Unique(Resolve(*c.dropped)));
        EXPECT_EQ(TextOf(form, "Text2"),
                  colour::CopyText(Unique(Resolve(*c.dropped)), colour::CopyForm::Html));
    } else {
        EXPECT_EQ(screen.GetCursorPos().at, Resolve(c.start)) << "the pointer moved";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardPick, ::testing::ValuesIn(kKeyCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
