// Fuzzes the drop's comparison of the "Long:" text with the colour value.
// Input: four bytes of colour value, then the text. Properties: no fault under
// the sanitizers; a colour's own readout always compares equal; a text that
// compares equal is a plain decimal number and, when short enough to convert
// exactly, has the colour's value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "colour/colour_value.h"
#include "colour/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::int32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

    if (!colour::IsSameNumber(colour::LongReadout(value), value)) {
        std::abort();
    }
    if (!colour::IsSameNumber(text, value)) {
        return 0;
    }
    static const std::regex kDecimal(R"(^[ \t]*[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)[ \t]*$)");
    if (!std::regex_match(text, kDecimal)) {
        std::abort();
    }
    const std::size_t digits =
        text.find_first_of("0123456789") == std::string::npos ? 0 : text.size();
    if (digits <= 15 && std::strtod(text.c_str(), nullptr) != static_cast<double>(value)) {
        std::abort();
    }
    return 0;
}
