/*
 * Compares typed text with a colour value as digit strings, without converting the text to a
 * number, so long input cannot overflow. The text is consumed from the front: blanks, sign, whole
 * digits, then fraction. What remains of the whole part is matched against the long readout.
 */
#include "number_text.h"

#include <string>

namespace colour {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Advances the caller's view past the digits it returns; the result is empty if none lead.
std::string_view TakeDigits(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && IsDigit(text[count])) ++count;
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

}  // namespace

bool IsSameNumber(std::string_view text, ColorValue value) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string_view whole = TakeDigits(text);
    std::string_view fraction;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        fraction = TakeDigits(text);
    }
    // Leftover characters or a lack of digits reject the text, while "5." and ".0" pass.
    if (!text.empty() || (whole.empty() && fraction.empty())) {
        return false;
    }
    if (fraction.find_first_not_of('0') != std::string_view::npos) {
        return false;  // a fraction can never equal a whole colour value
    }
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);

    if (value == 0) {
        return whole.empty();  // "0", "-0", "000" and "0.0" all read as zero
    }
    const std::string readout = LongReadout(value);
    // Dropping the readout's minus sign avoids negating the value, which would overflow for
    // -2147483648.
    const std::string_view digits = std::string_view(readout).substr(value < 0 ? 1 : 0);
    return negative == (value < 0) && whole == digits;
}

}  // namespace colour
