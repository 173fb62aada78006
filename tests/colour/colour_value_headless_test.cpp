/*
 * Checks the conversions between a packed colour, its channels and its texts against tables of
 * expected results. Each table drives one parameterised fixture, whose tests run once per row. The
 * value table covers unpacking and the readouts, including values outside the 24-bit colour range;
 * smaller tables cover channel text, hex pairs and packing. The rows are constants and the tests
 * share no changing state, so they can run in any order.
 */
#include "colour/colour_value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/case_name.h"

namespace colour {
namespace {

using testsupport::PrintTo;

// The value with exactly these 32 bits, written as the bit pattern it is.
constexpr ColorValue Bits(std::uint32_t bits) { return static_cast<ColorValue>(bits); }

// Channels and readouts of one value. Negative values divide with truncation
// towards zero, so their green and blue are not the plain bytes of the pattern.
struct ValueCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only letters
    // and digits.
    const char* name;
    // Red sits in the low byte, then green, then blue. The top byte belongs to no channel, but it
    // makes the value negative when its high bit is set.
    ColorValue value;
    // The low byte of the pattern, for negative values too: -255 is 0xFFFFFF01 and gives 1.
    int red;
    // The low byte of value / 256. For 0x80808080 the quotient -8355711.5 truncates to -8355711,
    // whose low byte is 129, where a plain shift would give 128.
    int green;
    // The low byte of value / 65536. For -65535 the quotient truncates to 0, so blue is 0 although
    // that byte of the pattern is FF; -65537 gives -1 and so 255.
    int blue;
    const char* rgb;
    // Red comes first here, the reverse of the value's own hex digits: 0x000080FF reads as
    // #FF8000.
    const char* html;
    // The signed decimal of the whole value, top byte included: 0x01000000 has three zero channels
    // but reads as 16777216.
    const char* longText;
};

// clang-format off
constexpr ValueCase kValueCases[] = {
    {"Black", Bits(0x00000000), 0, 0, 0, "RGB(0, 0, 0)", "#000000", "0"},
    {"Red", Bits(0x000000FF), 255, 0, 0, "RGB(255, 0, 0)", "#FF0000", "255"},
    {"OneGreen", Bits(0x00000100), 0, 1, 0, "RGB(0, 1, 0)", "#000100", "256"},
    {"OneBlue", Bits(0x00010000), 0, 0, 1, "RGB(0, 0, 1)", "#000001", "65536"},
    {"Orange", Bits(0x000080FF), 255, 128, 0, "RGB(255, 128, 0)", "#FF8000", "33023"},
    {"White", Bits(0x00FFFFFF), 255, 255, 255, "RGB(255, 255, 255)", "#FFFFFF", "16777215"},
    {"Magenta128", Bits(0x00FF80FF), 255, 128, 255, "RGB(255, 128, 255)", "#FF80FF", "16744703"},
    {"DescendingBytes", Bits(0x000A0B0C), 12, 11, 10, "RGB(12, 11, 10)", "#0C0B0A", "658188"},
    {"Bytes123456", Bits(0x00123456), 86, 52, 18, "RGB(86, 52, 18)", "#563412", "1193046"},
    {"HexDigitEdges", Bits(0x00100A09), 9, 10, 16, "RGB(9, 10, 16)", "#090A10", "1051145"},
    {"MidGrey", Bits(0x00808080), 128, 128, 128, "RGB(128, 128, 128)", "#808080", "8421504"},
    {"Green", Bits(0x0000FF00), 0, 255, 0, "RGB(0, 255, 0)", "#00FF00", "65280"},
    {"Blue", Bits(0x00FF0000), 0, 0, 255, "RGB(0, 0, 255)", "#0000FF", "16711680"},
    {"OneTwoThree", Bits(0x00030201), 1, 2, 3, "RGB(1, 2, 3)", "#010203", "197121"},
    // Bits 24-30 set: ignored by the channels, kept by the Long readout.
    {"TopByte1Only", Bits(0x01000000), 0, 0, 0, "RGB(0, 0, 0)", "#000000", "16777216"},
    {"TopByte1White", Bits(0x01FFFFFF), 255, 255, 255, "RGB(255, 255, 255)", "#FFFFFF", "33554431"},
    {"TopByte7FOnly", Bits(0x7F000000), 0, 0, 0, "RGB(0, 0, 0)", "#000000", "2130706432"},
    {"Int32Max", Bits(0x7FFFFFFF), 255, 255, 255, "RGB(255, 255, 255)", "#FFFFFF", "2147483647"},
    {"Bytes12345678", Bits(0x12345678), 120, 86, 52, "RGB(120, 86, 52)", "#785634", "305419896"},
    {"Bytes7F123456", Bits(0x7F123456), 86, 52, 18, "RGB(86, 52, 18)", "#563412", "2131899478"},
    {"TopByte1Red", Bits(0x010000FF), 255, 0, 0, "RGB(255, 0, 0)", "#FF0000", "16777471"},
    // Negative values.
    {"MinusOne", Bits(0xFFFFFFFF), 255, 0, 0, "RGB(255, 0, 0)", "#FF0000", "-1"},
    {"MinusTwo", Bits(0xFFFFFFFE), 254, 0, 0, "RGB(254, 0, 0)", "#FE0000", "-2"},
    {"MinusSixteen", Bits(0xFFFFFFF0), 240, 0, 0, "RGB(240, 0, 0)", "#F00000", "-16"},
    {"Minus255", Bits(0xFFFFFF01), 1, 0, 0, "RGB(1, 0, 0)", "#010000", "-255"},
    {"Minus256", Bits(0xFFFFFF00), 0, 255, 0, "RGB(0, 255, 0)", "#00FF00", "-256"},
    {"Minus257", Bits(0xFFFFFEFF), 255, 255, 0, "RGB(255, 255, 0)", "#FFFF00", "-257"},
    {"Minus65535", Bits(0xFFFF0001), 1, 1, 0, "RGB(1, 1, 0)", "#010100", "-65535"},
    {"Minus65536", Bits(0xFFFF0000), 0, 0, 255, "RGB(0, 0, 255)", "#0000FF", "-65536"},
    {"Minus65537", Bits(0xFFFEFFFF), 255, 0, 255, "RGB(255, 0, 255)", "#FF00FF", "-65537"},
    {"MinusOrange", Bits(0xFFFF7F01), 1, 128, 0, "RGB(1, 128, 0)", "#018000", "-33023"},
    {"Minus16777215", Bits(0xFF000001), 1, 1, 1, "RGB(1, 1, 1)", "#010101", "-16777215"},
    {"Minus16777216", Bits(0xFF000000), 0, 0, 0, "RGB(0, 0, 0)", "#000000", "-16777216"},
    {"Minus16777217", Bits(0xFEFFFFFF), 255, 0, 0, "RGB(255, 0, 0)", "#FF0000", "-16777217"},
    {"TopBitOnly", Bits(0x80000000), 0, 0, 0, "RGB(0, 0, 0)", "#000000", "-2147483648"},
    {"TopBitAnd1", Bits(0x80000001), 1, 1, 1, "RGB(1, 1, 1)", "#010101", "-2147483647"},
    {"TopBitAnd15", Bits(0x8000000F), 15, 1, 1, "RGB(15, 1, 1)", "#0F0101", "-2147483633"},
    {"TopBitAnd255", Bits(0x800000FF), 255, 1, 1, "RGB(255, 1, 1)", "#FF0101", "-2147483393"},
    {"TopBitAnd256", Bits(0x80000100), 0, 1, 1, "RGB(0, 1, 1)", "#000101", "-2147483392"},
    {"TopBitAnd65536", Bits(0x80010000), 0, 0, 1, "RGB(0, 0, 1)", "#000001", "-2147418112"},
    {"TopBitAndWhite", Bits(0x80FFFFFF), 255, 0, 0, "RGB(255, 0, 0)", "#FF0000", "-2130706433"},
    {"Repeated80", Bits(0x80808080), 128, 129, 129, "RGB(128, 129, 129)", "#808181", "-2139062144"},
    {"BytesFF808080", Bits(0xFF808080), 128, 129, 129, "RGB(128, 129, 129)", "#808181", "-8355712"},
    {"BytesC0000000", Bits(0xC0000000), 0, 0, 0, "RGB(0, 0, 0)", "#000000", "-1073741824"},
};
// clang-format on

class ColourValueTest : public ::testing::TestWithParam<ValueCase> {};

// Compares numbers before any text is involved, so a failure here points at the unpacking and not
// at the formatting.
TEST_P(ColourValueTest, ChannelsOfValue) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(ChannelOf(c.value, Channel::Red), c.red);
    EXPECT_EQ(ChannelOf(c.value, Channel::Green), c.green);
    EXPECT_EQ(ChannelOf(c.value, Channel::Blue), c.blue);
}

// Follows the path from value to channel texts to readouts. The Long readout takes the value
// itself, because the channel texts have lost the top byte: 0x01FFFFFF has the RGB text of white,
// yet its Long text is 33554431.
TEST_P(ColourValueTest, Readouts) {
    const ValueCase& c = GetParam();
    const ChannelTexts texts = ChannelTextsOf(c.value);
    // The expected texts come from std::to_string, independently of the code under test. The outer
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(texts, (ChannelTexts{std::to_string(c.red), std::to_string(c.green),
                                   std::to_string(c.blue)}));
    // Both readouts are built from the texts checked above, so wrong texts can make these lines
    // fail as well. EXPECT_EQ carries on after a failure, which lets one run show them all.
    EXPECT_EQ(RgbReadout(texts), c.rgb);
    EXPECT_EQ(HtmlReadout(texts), c.html);
    EXPECT_EQ(LongReadout(c.value), c.longText);
}

// Supplies the rows; without it the two tests above would have no values to run with. A new row in
// the table is picked up here with no other change.
INSTANTIATE_TEST_SUITE_P(Values, ColourValueTest, ::testing::ValuesIn(kValueCases),
                         testsupport::CaseName<ValueCase>);

// The decimal text of every channel value, worked out by hand.
struct ChannelTextCase {
    const char* name;
    // The rows sit on both sides of each change in length, 9 to 10 and 99 to 100, and at the two
    // ends of the range, 0 and 255.
    ChannelValue channel;
    const char* text;
};

// clang-format off
constexpr ChannelTextCase kChannelTextCases[] = {
    {"Zero", 0, "0"},
    {"One", 1, "1"},
    {"Nine", 9, "9"},
    {"Ten", 10, "10"},
    {"NinetyNine", 99, "99"},
    {"Hundred", 100, "100"},
    {"TwoHundred", 200, "200"},
    {"Top", 255, "255"},
};
// clang-format on

class ChannelTextTest : public ::testing::TestWithParam<ChannelTextCase> {};

// Zero is the case to watch: a conversion that strips leading zeros, or stops once the number
// reaches 0, could return an empty text instead of "0".
TEST_P(ChannelTextTest, DecimalWithoutPaddingOrSign) {
    EXPECT_EQ(ChannelText(GetParam().channel), GetParam().text);
}

// The prefix Channels is used again for ComposeTest below. The full names still differ, because
// the fixture's name follows the prefix.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelTextTest, ::testing::ValuesIn(kChannelTextCases),
                         testsupport::CaseName<ChannelTextCase>);

// Texts that are channel texts give two uppercase hex digits; anything else gives "".
struct HexPairCase {
    const char* name;
    // A view and not a C string, so that the row with an embedded NUL keeps its length of 2. Read
    // as a C string it would end after "1", which is a valid channel text.
    std::string_view text;
    // For "171" the pair is AB, since 171 is 10 * 16 + 11. An empty pair means that the text must
    // be refused.
    const char* pair;
};

// clang-format off
constexpr HexPairCase kHexPairCases[] = {
    {"Zero", "0", "00"},
    {"SingleDigit", "9", "09"},
    {"Ten", "10", "0A"},
    {"Fifteen", "15", "0F"},
    {"Sixteen", "16", "10"},
    {"UppercaseLetters", "171", "AB"},
    {"Half", "128", "80"},
    {"Top", "255", "FF"},
    {"Empty", "", ""},
    {"JustAboveTop", "256", ""},
    {"FourDigits", "1000", ""},
    {"Negative", "-1", ""},
    {"PlusSign", "+1", ""},
    {"LeadingZero", "01", ""},
    {"DoubleZero", "00", ""},
    {"LeadingSpace", " 1", ""},
    {"TrailingSpace", "1 ", ""},
    {"HexDigit", "1a", ""},
    {"HexPrefix", "0x1", ""},
    {"EmbeddedNul", std::string_view("1\0", 2), ""},
};
// clang-format on

class ToHexPairTest : public ::testing::TestWithParam<HexPairCase> {};

// Only the exact form that a channel text has is accepted: "0" gives 00, but "00" and "01" give
// nothing although their numbers are in range. Signs, spaces and hex digits are refused too, so a
// parser that merely skips or tolerates them would fail here.
TEST_P(ToHexPairTest, HexPairOfChannelText) {
    EXPECT_EQ(ToHexPair(GetParam().text), GetParam().pair);
}

// Accepted and refused texts share one table, so the single comparison above serves both.
INSTANTIATE_TEST_SUITE_P(Texts, ToHexPairTest, ::testing::ValuesIn(kHexPairCases),
                         testsupport::CaseName<HexPairCase>);

// Compose packs red + 256 green + 65536 blue, counting anything above 255 as 255.
struct ComposeCase {
    const char* name;
    // The inputs are plain int and not channel values, so that rows can pass numbers above 255.
    int red;
    int green;
    int blue;
    // Worked out after limiting: in GreenOver, 300 counts as 255, so the value is 7 + 256 * 255 =
    // 65287.
    ColorValue value;
};

// clang-format off
constexpr ComposeCase kComposeCases[] = {
    {"Black", 0, 0, 0, 0},
    {"White", 255, 255, 255, 16777215},
    {"Orange", 255, 128, 0, 33023},
    {"OneGreen", 0, 1, 0, 256},
    {"OneBlue", 0, 0, 1, 65536},
    {"RedJustOver", 256, 0, 0, 255},
    {"GreenOver", 7, 300, 0, 7 + 256 * 255},
    {"BlueOver", 0, 0, 256, 16711680},
    {"AllOver", 300, 300, 300, 16777215},
    {"RedFarOverBlueSmall", 1000, 0, 5, 255 + 5 * 65536},
    {"IntMax", INT_MAX, INT_MAX, INT_MAX, 16777215},
};
// clang-format on

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

// Limiting has to come before packing. A red of 256 added as it stands would carry into green and
// equal the OneGreen row, where 255 is expected. With INT_MAX, multiplying first would also
// overflow a signed int.
TEST_P(ComposeTest, PacksAndLimitsChannels) {
    const ComposeCase& c = GetParam();
    EXPECT_EQ(Compose(c.red, c.green, c.blue), c.value);
}

// Rows that differ in one channel, such as RedJustOver and BlueOver, show by name which limit
// failed.
INSTANTIATE_TEST_SUITE_P(Channels, ComposeTest, ::testing::ValuesIn(kComposeCases),
                         testsupport::CaseName<ComposeCase>);

}  // namespace
}  // namespace colour
