// The drop compares the "Long:" text with the colour as numbers: equal numbers
// written differently stay, anything that is not a number is replaced.
#include "colour/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/case_name.h"

namespace {

using testsupport::PrintTo;

struct NumberCase {
    const char* name;
    // A std::string rather than a char pointer, so that a row can hold a NUL inside its text.
    std::string text;
    // Signed, and not limited to 24 bits: INT_MIN | 15 is -2147483633, which the "negative" row
    // writes out and "missing_sign" gives without its minus.
    colour::ColorValue value;
    bool same;
};

// The forty-digit rows need a comparison that neither overflows nor drops high digits: 37 zeros
// and 255 is still 255, while a 1, 36 zeros and 255 is not. In "nul_inside" the literal is split
// because \0 followed directly by 5 would be read as one octal escape; the length 4 keeps the text
// from ending at the NUL.
const NumberCase kCases[] = {
    {"plain", "255", 255, true},
    {"leading_zeros", "000255", 255, true},
    {"leading_plus", "+255", 255, true},
    {"blanks_around", "  255\t", 255, true},
    {"whole_fraction", "255.000", 255, true},
    {"zero", "0", 0, true},
    {"minus_zero", "-0", 0, true},
    {"only_zeros", "0000", 0, true},
    {"zero_point_zero", "0.0", 0, true},
    {"point_zero_alone", ".0", 0, true},
    {"white", "16777215", 0xFFFFFF, true},
    {"negative", "-2147483633", INT_MIN | 15, true},
    {"most_negative", "-2147483648", INT_MIN, true},
    {"other_number", "254", 255, false},
    {"sign_differs", "-255", 255, false},
    {"missing_sign", "2147483633", INT_MIN | 15, false},
    {"real_fraction", "255.5", 255, false},
    {"empty", "", 0, false},
    {"blanks_only", "   ", 0, false},
    {"sign_only", "+", 0, false},
    {"point_only", ".", 0, false},
    {"hex_prefix", "0xFF", 255, false},
    {"exponent", "2.55e2", 255, false},
    {"unit_after", "255px", 255, false},
    {"blank_inside", "2 55", 255, false},
    {"two_signs", "+-255", 255, false},
    {"letters", "abc", 0, false},
    {"readout_text", "RGB(255, 0, 0)", 255, false},
    {"forty_digits", std::string(37, '0') + "255", 255, true},
    {"forty_digits__larger", "1" + std::string(36, '0') + "255", 255, false},
    {"arabic_indic_digits", "\xd9\xa2\xd9\xa5\xd9\xa5", 255, false},
    {"nul_inside",
     std::string("25\0"
                 "5",
                 4),
     255, false},
    {"non_breaking_space",
     "\xc2\xa0"
     "255",
     255, false},
};

class IsSameNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(IsSameNumberTest, ComparesAsNumbers) {
    const NumberCase& c = GetParam();
    // The quotes in the message make leading and trailing blanks visible when a row fails.
    EXPECT_EQ(colour::IsSameNumber(c.text, c.value), c.same) << '"' << c.text << '"';
}

// The last argument names the rows; the names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Texts, IsSameNumberTest, ::testing::ValuesIn(kCases),
                         testsupport::CaseName<NumberCase>);

}  // namespace
