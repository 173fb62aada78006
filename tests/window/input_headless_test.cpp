// Whatever a user types or pastes into the three readouts, the next drop and
// the next sample treat it by the readout rules, and every colour value, even
// one no pick can produce, paints as its three channels.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <climits>
#include <cstring>
#include <string>

#include "platform/widgets/picture_box.h"
#include "support/case_name.h"
#include "support/form_fixture.h"

namespace {

using colour::ColorValue;
using testsupport::PrintTo;

// QLineEdit's default maxLength; anything longer is cut by Qt before the program sees it.
constexpr qsizetype kQtMaxLength = 32767;
constexpr qsizetype kMegabyte = qsizetype{1} << 20;

// A colour with the readouts it must show, written out by hand.
struct Shown {
    int red;
    int green;
    int blue;
    const char* rgb;
    const char* html;
    const char* number;

    [[nodiscard]] ColorValue Value() const { return red + 256 * green + 65536 * blue; }
};
const Shown kTeal{18, 52, 86, "RGB(18, 52, 86)", "#123456", "5649426"};
const Shown kBlack{0, 0, 0, "RGB(0, 0, 0)", "#000000", "0"};

enum class Entry { SetText, Type, Paste };

struct TextCase {
    std::string name;
    const char* box;
    QString text;
    Entry entry;
    const Shown* colour;
    bool keptByDrop;  // the drop leaves the box as typed
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString WithNul(const char* before, const char* after) {
    return U(before) + QChar(u'\0') + U(after);
}
// A megabyte ending in `tail`, the rest `fill`.
QString Megabyte(const QString& tail, QChar fill) {
    return QString(kMegabyte - tail.size(), fill) + tail;
}
QString MegabyteOf(const char* piece) {
    return U(piece).repeated(kMegabyte / qsizetype(std::strlen(piece)) + 1);
}

// With the colour's seven digits, forty.
const std::string kPadToForty(33, '0');

const TextCase kTextCases[] = {
    {"long_typed_exactly", "Text3", U("5649426"), Entry::Type, &kTeal, true},
    {"long_leading_zeros", "Text3", U("05649426"), Entry::Type, &kTeal, true},
    {"long_forty_digits_leading_zeros", "Text3", U((kPadToForty + "5649426").c_str()),
     Entry::SetText, &kTeal, true},
    // Equal to the colour modulo 2^64: a wrapping parse would call it the same.
    {"long_forty_digits_congruent", "Text3", U("1000000000000000000011572748559708468242"),
     Entry::SetText, &kTeal, false},
    // Equal to the colour as a double.
    {"long_forty_digits_tiny_fraction", "Text3",
     U(("5649426." + std::string(32, '0') + "1").c_str()), Entry::Paste, &kTeal, false},
    {"long_forty_digits_zero_fraction", "Text3", U(("5649426." + kPadToForty).c_str()),
     Entry::Paste, &kTeal, true},
    {"long_leading_plus", "Text3", U("+5649426"), Entry::Type, &kTeal, true},
    {"long_spaces_around", "Text3", U("  5649426 "), Entry::Type, &kTeal, true},
    {"long_tabs_around", "Text3", U("\t5649426\t"), Entry::SetText, &kTeal, true},
    {"long_grouped_with_spaces", "Text3", U("5 649 426"), Entry::Type, &kTeal, false},
    {"long_hex_prefix", "Text3", U("0x563412"), Entry::Type, &kTeal, false},
    {"long_upper_hex_prefix", "Text3", U("0X563412"), Entry::Paste, &kTeal, false},
    {"long_hex_zero", "Text3", U("0x0"), Entry::Type, &kBlack, false},
    {"long_negative_zero", "Text3", U("-0"), Entry::Type, &kBlack, true},
    {"long_negative_zero_fraction", "Text3", U("-0.000"), Entry::Paste, &kBlack, true},
    {"long_negative_zero_for_a_colour", "Text3", U("-0"), Entry::Type, &kTeal, false},
    {"long_negated", "Text3", U("-5649426"), Entry::Type, &kTeal, false},
    {"long_carriage_return", "Text3", U("5649426\r"), Entry::SetText, &kTeal, false},
    {"long_newline_pasted", "Text3", U("5649426\n"), Entry::Paste, &kTeal, false},
    {"long_nul", "Text3", WithNul("5649426", ""), Entry::SetText, &kTeal, false},
    {"long_nul_pasted", "Text3", WithNul("", "5649426"), Entry::Paste, &kTeal, false},
    {"long_escape", "Text3", QChar(0x1B) + U("5649426"), Entry::SetText, &kTeal, false},
    {"long_arabic_indic_digits", "Text3", U("\u0665\u0666\u0664\u0669\u0664\u0662\u0666"),
     Entry::SetText, &kTeal, false},
    {"long_fullwidth_digits", "Text3", U("\uFF15\uFF16\uFF14\uFF19\uFF14\uFF12\uFF16"),
     Entry::Paste, &kTeal, false},
    {"long_hebrew_with_rlm", "Text3", U("\u05E6\u05D1\u05E2 \u200F5649426"), Entry::SetText, &kTeal,
     false},
    {"long_rlm_before", "Text3", U("\u200F5649426"), Entry::SetText, &kTeal, false},
    {"long_lro_around", "Text3", U("\u202D5649426\u202C"), Entry::Paste, &kTeal, false},
    // Cut to 32767 zeros, which read as 0.
    {"long_megabyte_ending_in_the_colour", "Text3", Megabyte(U("5649426"), u'0'), Entry::SetText,
     &kTeal, false},
    {"long_megabyte_of_zeros_pasted", "Text3", Megabyte({}, u'0'), Entry::Paste, &kBlack, true},

    {"rgb_typed_exactly", "Text1", U("RGB(18, 52, 86)"), Entry::Type, &kTeal, true},
    {"rgb_without_spaces", "Text1", U("RGB(18,52,86)"), Entry::Type, &kTeal, false},
    {"rgb_leading_zeros", "Text1", U("RGB(018, 052, 086)"), Entry::Type, &kTeal, false},
    {"rgb_leading_space", "Text1", U(" RGB(18, 52, 86)"), Entry::Type, &kTeal, false},
    {"rgb_newline_pasted", "Text1", U("RGB(18, 52, 86)\n"), Entry::Paste, &kTeal, false},
    {"rgb_arabic", "Text1", U("\u0623\u062D\u0645\u0631"), Entry::SetText, &kTeal, false},
    {"rgb_megabyte", "Text1", MegabyteOf("RGB(18, 52, 86)"), Entry::SetText, &kTeal, false},

    {"html_typed_exactly", "Text2", U("#000000"), Entry::Type, &kBlack, true},
    {"html_hex_prefix", "Text2", U("0x123456"), Entry::Type, &kTeal, false},
    {"html_plus", "Text2", U("+#123456"), Entry::Type, &kTeal, false},
    {"html_rlm_before", "Text2", U("\u200F#123456"), Entry::SetText, &kTeal, false},
    {"html_nul_pasted", "Text2", WithNul("#123456", ""), Entry::Paste, &kTeal, false},
    {"html_tab", "Text2", U("#123456\t"), Entry::SetText, &kTeal, false},
    {"html_megabyte_pasted", "Text2", MegabyteOf("#123456"), Entry::Paste, &kTeal, false},
};

const char* const kBoxes[] = {"Text1", "Text2", "Text3"};

class TypedText : public testsupport::FormOnMemoryScreen,
                  public ::testing::TestWithParam<TextCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Show());
        const Shown& c = *GetParam().colour;
        // Away and back, so that every slider changes and the readouts are written.
        SetSliders(255 - c.red, 255 - c.green, 255 - c.blue);
        SetSliders(c.red, c.green, c.blue);
        ASSERT_EQ(Box("PicColorDis")->BackColor(), c.Value());
        for (const char* box : kBoxes) ASSERT_EQ(Line(box)->text(), U(Readout(box)));
        ASSERT_NO_FATAL_FAILURE(Enter());
        typed = Line(GetParam().box)->text();
        // setText clears the flag, even when it writes the same text, so a
        // box still flagged afterwards was not written.
        for (const char* box : kBoxes) Line(box)->setModified(true);
    }

    void Enter() {
        const TextCase& c = GetParam();
        QLineEdit* box = Line(c.box);
        switch (c.entry) {
            case Entry::SetText:
                box->setText(c.text);
                break;
            case Entry::Type:
                box->clear();
                QTest::keyClicks(box, c.text);
                break;
            case Entry::Paste:
                box->clear();
                QGuiApplication::clipboard()->setText(c.text);
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                break;
        }
        // What the program gets to see is what reached the box.
        ASSERT_EQ(box->text(), c.text.left(kQtMaxLength));
    }

    const char* Readout(const char* box) const {
        const Shown& c = *GetParam().colour;
        const std::string name = box;
        return name == "Text1" ? c.rgb : name == "Text2" ? c.html : c.number;
    }

    // The text each box must show after the gesture, and that only a box whose
    // text changed was written.
    void ExpectBoxes(bool typedStays) {
        for (const char* box : kBoxes) {
            const bool typedHere = std::string(box) == GetParam().box;
            const QString expected = typedHere && typedStays ? typed : U(Readout(box));
            EXPECT_EQ(Line(box)->text(), expected) << box;
            const bool rewritten = typedHere && typed != expected;
            EXPECT_EQ(Line(box)->isModified(), !rewritten)
                << box << (rewritten ? " kept" : " written");
        }
    }

    QString typed;
};

TEST_P(TypedText, DropKeepsOnlyWhatReadsAsTheColour) {
    const ColorValue earlier[] = {0x010203, 0x040506};
    for (const ColorValue held : earlier) form.PushHeldColor(held);

    // Press and release before any tick: the drop takes the swatch as it is.
    ClickArrow();

    ExpectBoxes(GetParam().keptByDrop);
    const colour::HeldColorList held{GetParam().colour->Value(), earlier[1], earlier[0]};
    EXPECT_EQ(form.HeldColorList, held);
}

TEST_P(TypedText, SampleRewritesWhateverDiffers) {
    screen.Fill(GetParam().colour->Value());
    form.SampleScreen();
    ExpectBoxes(false);
    EXPECT_EQ(Box("PicColorDis")->BackColor(), GetParam().colour->Value());
    EXPECT_EQ(screen.OpenContexts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, TypedText, ::testing::ValuesIn(kTextCases),
                         testsupport::CaseName<TextCase>);

// Values no pick produces: their channels by truncating division, worked out by hand.
struct PaintCase {
    const char* name;
    ColorValue value;
    int red;
    int green;
    int blue;
};

const PaintCase kPaintCases[] = {
    {"minus_one", -1, 255, 0, 0},
    {"most_negative", INT_MIN, 0, 0, 0},
    {"top_bit_and_15", INT_MIN + 15, 15, 1, 1},
    {"largest", 0x7FFFFFFF, 255, 255, 255},
    {"minus_256", -256, 0, 255, 0},
    {"minus_65536", -65536, 0, 0, 255},
    {"negated_teal", -5649426, 238, 204, 170},
    {"top_byte_ff_and_one", -16777215, 1, 1, 1},  // 0xFF000001
    {"top_byte_one", 0x01563412, 18, 52, 86},
    {"top_byte_ab", -1424870314, 86, 53, 19},  // 0xAB123456
};

constexpr int kStripRow = 6;
constexpr int kSwatchWidth = 17;  // HoldColors' drawable area is 170 wide

class PaintedValue : public testsupport::FormOnMemoryScreen,
                     public ::testing::TestWithParam<PaintCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
};

TEST_P(PaintedValue, PaintsItsChannels) {
    const PaintCase& c = GetParam();
    const QColor expected(c.red, c.green, c.blue);

    // Shades of the value are the shades of its channels. Drawn first, on a clear
    // strip, so a column it leaves unpainted shows up as a difference.
    form.DrawRelatedColors(c.value);
    const QImage related = Box("RelatedColors")->BackingImage();
    ASSERT_FALSE(related.isNull());
    form.DrawRelatedColors(c.red + 256 * c.green + 65536 * c.blue);
    EXPECT_EQ(related, Box("RelatedColors")->BackingImage());

    form.PushHeldColor(c.value);
    form.DrawHeldColors();
    EXPECT_EQ(Box("HoldColors")->BackingImage().pixelColor(kSwatchWidth / 2, kStripRow), expected);

    platform::PictureBox* swatch = Box("PicColorDis");
    swatch->SetBackColor(c.value);
    const QImage shot = swatch->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, PaintedValue, ::testing::ValuesIn(kPaintCases),
                         testsupport::CaseName<PaintCase>);

class HeldStrip : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
};

TEST_F(HeldStrip, TenOddValuesPaintInTheirSlots) {
    static_assert(std::size(kPaintCases) == colour::kHeldColorCount);
    for (const PaintCase& c : kPaintCases) form.PushHeldColor(c.value);
    form.DrawHeldColors();
    const QImage strip = Box("HoldColors")->BackingImage();
    for (int slot = 0; slot < 10; ++slot) {
        const PaintCase& c = kPaintCases[9 - slot];  // newest first
        EXPECT_EQ(strip.pixelColor(slot * kSwatchWidth + kSwatchWidth / 2, kStripRow),
                  QColor(c.red, c.green, c.blue))
            << "slot " << slot << " (" << c.name << ")";
    }
}

}  // namespace
