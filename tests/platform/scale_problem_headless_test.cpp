// Which scale factors from the environment leave Qt no window to show: a
// table of what Qt reads from QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS.
#include <gtest/gtest.h>

#include <string>

#include "platform/x11/display.h"
#include "support/case_name.h"

namespace {

using testsupport::PrintTo;

struct ScaleCase {
    std::string name;
    std::string scale;
    std::string screenScales;
    bool refused;
};

// The window's logical size.
constexpr int kWidth = 197;
constexpr int kHeight = 194;

// clang-format off
const ScaleCase kScaleCases[] = {
    {"Unset", "", "", false},
    {"One", "1", "", false},
    {"Two", "2", "", false},
    {"WithSpaces", " 2 ", "", false},
    {"Half", "0.5", "", false},
    {"Large", "100", "", false},
    // Text that is no number Qt ignores.
    {"Letters", "abc", "", false},
    {"NumberAndLetters", "1.5x", "", false},
    {"Zero", "0", "", true},
    {"MinusZero", "-0", "", true},
    {"Negative", "-1", "", true},
    {"NegativeHalf", "-0.5", "", true},
    {"Infinite", "inf", "", true},
    {"NotANumber", "nan", "", true},
    {"SoSmallNoPixelIsLeft", "0.0001", "", true},
    {"SmallestWithAPixel", "0.003", "", false},
    {"LargerThanX", "170", "", true},
    {"Huge", "1e9", "", true},
    // Screen factors of 0 or less, or no number, Qt ignores.
    {"ScreenZero", "", "0", false},
    {"ScreenNegative", "", "-1", false},
    {"ScreenLetters", "", "abc", false},
    {"ScreenTwo", "", "2", false},
    {"FirstScreenTooSmall", "", "0.0001", true},
    {"FirstScreenTooSmallOfTwo", "", "0.0001;1", true},
    {"FirstScreenTooLarge", "", "200", true},
    {"GlobalAndFirstScreenTogetherTooSmall", "0.1", "0.01", true},
    {"GlobalAndFirstScreenTogetherFine", "0.5", "2", false},
    // A second screen's, or a named screen's, may be for no screen there is.
    {"SecondScreenTooSmall", "", "1;0.0001", false},
    {"NamedScreenTooSmall", "", "HDMI-1=0.0001", false},
};
// clang-format on

class ScaleProblemTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleProblemTest, RefusesOnlyWhatLeavesNoWindow) {
    const ScaleCase& c = GetParam();
    const auto problem = platform::ScaleProblem(c.scale, c.screenScales, kWidth, kHeight);
    EXPECT_EQ(problem.has_value(), c.refused) << problem.value_or("");
    if (problem) {
        EXPECT_TRUE(problem->starts_with("cannot start: QT_")) << *problem;
        EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleProblemTest, ::testing::ValuesIn(kScaleCases),
                         testsupport::CaseName<ScaleCase>);

}  // namespace
