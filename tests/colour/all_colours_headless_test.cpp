#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "colour/colour_value.h"

namespace colour {
namespace {

// The Long text of a count that starts at 0, kept by adding one digit by digit.
class DecimalCounter {
public:
    [[nodiscard]] std::string_view Text() const { return digits_; }

    void Increment() {
        for (auto digit = digits_.rbegin(); digit != digits_.rend(); ++digit) {
            if (*digit != '9') {
                ++*digit;
                return;
            }
            *digit = '0';
        }
        digits_.insert(digits_.begin(), '1');
    }

private:
    std::string digits_ = "0";
};

// Every colour the program can compose, checked against shifts, printf formatting
// and a decimal counter rather than the library's own arithmetic.
TEST(AllColoursTest, ChannelsAndReadoutsMatchIndependentFormatting) {
    constexpr int kChannelValues = 256;
    constexpr int kReportedFailures = 10;  // enough to diagnose, without flooding the log
    int failures = 0;
    auto fail = [&](ColorValue value, std::string_view what, std::string_view got,
                    std::string_view want) {
        if (++failures <= kReportedFailures) {
            ADD_FAILURE() << "colour " << value << ": " << what << " is \"" << got
                          << "\", expected \"" << want << "\"";
        }
    };

    // printf runs once per channel value, and once per green and blue for the tails
    // of the readouts, so the 2^24 iterations only join pieces.
    char buffer[32];
    std::array<std::string, kChannelValues> decimal;
    std::array<std::string, kChannelValues> hex;
    for (int c = 0; c < kChannelValues; ++c) {
        std::snprintf(buffer, sizeof buffer, "%d", c);
        decimal[static_cast<std::size_t>(c)] = buffer;
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        hex[static_cast<std::size_t>(c)] = buffer;
    }

    DecimalCounter longText;  // tracks `value`, which goes up by one each time
    std::string rgbTail;
    std::string htmlTail;
    std::string wantRgb;
    std::string wantHtml;
    for (int b = 0; b < kChannelValues; ++b) {
        const std::string& blueText = decimal[static_cast<std::size_t>(b)];
        for (int g = 0; g < kChannelValues; ++g) {
            const std::string& greenText = decimal[static_cast<std::size_t>(g)];
            std::snprintf(buffer, sizeof buffer, ", %d, %d)", g, b);
            rgbTail = buffer;
            std::snprintf(buffer, sizeof buffer, "%02X%02X", g, b);
            htmlTail = buffer;

            for (int r = 0; r < kChannelValues; ++r, longText.Increment()) {
                const ColorValue value = r | (g << 8) | (b << 16);
                const std::string& redText = decimal[static_cast<std::size_t>(r)];

                if (ChannelOf(value, Channel::Red) != r || ChannelOf(value, Channel::Green) != g ||
                    ChannelOf(value, Channel::Blue) != b) {
                    fail(value, "ChannelOf red, green, blue",
                         std::to_string(ChannelOf(value, Channel::Red)) + "," +
                             std::to_string(ChannelOf(value, Channel::Green)) + "," +
                             std::to_string(ChannelOf(value, Channel::Blue)),
                         redText + "," + greenText + "," + blueText);
                }
                if (Compose(r, g, b) != value) {
                    fail(value, "Compose of its channels", std::to_string(Compose(r, g, b)),
                         std::to_string(value));
                }

                const ChannelTexts texts = ChannelTextsOf(value);
                if (texts.red != redText || texts.green != greenText || texts.blue != blueText) {
                    fail(value, "the channel texts",
                         texts.red + "," + texts.green + "," + texts.blue,
                         redText + "," + greenText + "," + blueText);
                }

                wantRgb.assign("RGB(").append(redText).append(rgbTail);
                if (const std::string got = RgbReadout(texts); got != wantRgb) {
                    fail(value, "RGB", got, wantRgb);
                }
                wantHtml.assign("#").append(hex[static_cast<std::size_t>(r)]).append(htmlTail);
                if (const std::string got = HtmlReadout(texts); got != wantHtml) {
                    fail(value, "HTML", got, wantHtml);
                }
                if (const std::string got = LongReadout(value); got != longText.Text()) {
                    fail(value, "Long", got, longText.Text());
                }
            }
        }
    }
    EXPECT_EQ(longText.Text(), "16777216");  // the loops visited every colour exactly once
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace colour
