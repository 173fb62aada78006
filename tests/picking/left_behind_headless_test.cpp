// Where the magnifier's old picture may still be on the screen: a place it
// left is covered until a repaint that came after it has drawn over it.
#include "picking/left_behind.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace {

using picking::LeftBehind;
using platform::ScreenPoint;
using platform::ScreenRect;

// A place moved away from, with the mark of that moment. Later repaints are judged against this
// mark, not against their position in the list.
struct Leave {
    ScreenRect place;
    LeftBehind::Mark mark;
};
// Counts for a place when `after` equals its mark or comes later: for a place left at 50, a
// repaint with 50 uncovers what it drew and one with 49 changes nothing.
struct Repaint {
    ScreenRect rect;
    LeftBehind::Mark after;
};
using Step = std::variant<Leave, Repaint>;

// Checked once all steps have run, so a row states the end result and nothing in between.
struct Expect {
    ScreenPoint at;
    bool covered;
};

// `empty` is stated apart from the points because these only sample the area, while a leftover
// sliver between them would still keep Empty() false.
struct LeftCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<Expect> expected;
    bool empty = false;
};

void PrintTo(const LeftCase& c, std::ostream* out) { *out << c.name; }

// Left, top, width, height, with right and bottom edges outside: 100 + 90 = 190 and 100 + 107 =
// 207, so (189, 206) is the last covered pixel.
constexpr ScreenRect kPlace{100, 100, 90, 107};
constexpr ScreenRect kNext{130, 100, 90, 107};  // where it went, overlapping
// Sixteen below the 32-bit wrap, so mark 0x10 comes 32 steps later although it is the smaller
// number. A plain comparison would take that repaint for an old one and leave x = 120 covered.
constexpr LeftBehind::Mark kNearTheWrap = 0xFFFFFFF0u;

// clang-format off
const LeftCase kCases[] = {
    {"NothingLeft", {}, {{{120, 120}, false}}, true},
    {"LeftPlaceIsCovered", {Leave{kPlace, 50}},
     {{{100, 100}, true}, {{189, 206}, true}, {{190, 150}, false}, {{150, 207}, false}, {{99, 150}, false}}},
    {"ARepaintBeforeTheMoveLeavesItCovered", {Leave{kPlace, 50}, Repaint{kPlace, 49}},
     {{{120, 120}, true}, {{189, 206}, true}}},
    {"ARepaintAfterTheMoveUncoversWhatItDrew", {Leave{kPlace, 50}, Repaint{{100, 100, 40, 107}, 50}},
     {{{139, 150}, false}, {{140, 150}, true}, {{189, 206}, true}}},
    {"AWholeRepaintUncoversAll", {Leave{kPlace, 50}, Repaint{{0, 0, 1280, 1024}, 61}},
     {{{120, 120}, false}, {{189, 206}, false}}, true},
    {"RepaintsInPiecesAddUp", {Leave{kPlace, 50}, Repaint{{100, 100, 90, 50}, 52}, Repaint{{100, 150, 90, 57}, 53}},
     {{{120, 120}, false}, {{120, 190}, false}}, true},
    {"ALaterPlaceWaitsForItsOwnRepaint",
     {Leave{kPlace, 50}, Leave{kNext, 60}, Repaint{{0, 0, 1280, 1024}, 55}},
     {{{110, 150}, false}, {{150, 150}, true}, {{219, 206}, true}}},
    {"ThenItsOwnRepaintUncoversIt",
     {Leave{kPlace, 50}, Leave{kNext, 60}, Repaint{{0, 0, 1280, 1024}, 55}, Repaint{{0, 0, 1280, 1024}, 60}},
     {{{150, 150}, false}, {{219, 206}, false}}, true},
    {"ARepaintAfterBothCoversBoth",
     {Leave{kPlace, 50}, Leave{kNext, 60}, Repaint{{100, 100, 120, 10}, 70}},
     {{{110, 105}, false}, {{215, 105}, false}, {{110, 150}, true}, {{215, 150}, true}}},
    {"AcrossTheCountersWrap",
     {Leave{kPlace, kNearTheWrap}, Repaint{kPlace, kNearTheWrap - 1}, Repaint{{100, 100, 45, 107}, 0x10}},
     {{{120, 150}, false}, {{160, 150}, true}}},
    {"AnEmptyPlaceLeavesNothing", {Leave{{100, 100, 0, 90}, 50}}, {{{100, 100}, false}}, true},
};
// clang-format on

class LeftBehindTest : public ::testing::TestWithParam<LeftCase> {};

TEST_P(LeftBehindTest, Covers) {
    const LeftCase& c = GetParam();
    LeftBehind left;
    for (const Step& step : c.steps) {
        if (const auto* leave = std::get_if<Leave>(&step)) {
            left.Leave(leave->place, leave->mark);
        } else {
            const auto& repaint = std::get<Repaint>(step);
            left.Repainted(repaint.rect, repaint.after);
        }
    }
    for (const Expect& e : c.expected) {
        EXPECT_EQ(left.Covers(e.at), e.covered) << e.at.x << "," << e.at.y;
    }
    // Catches remainders the sampled points miss, and places kept although nothing of them is left
    // to cover.
    EXPECT_EQ(left.Empty(), c.empty);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LeftBehindTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
