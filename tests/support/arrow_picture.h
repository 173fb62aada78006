#pragma once

// The arrow picture as it was drawn: a 32 x 32 cell whose arrow fills columns
// 11 to 19 and rows 7 to 23, tip at (15, 7). Both the picture in the program and
// what the screen shows are checked against this one table.

#include <array>
#include <optional>
#include <string_view>

#include "support/rgb.h"

namespace arrow_picture {

using testsupport::Rgb;

inline constexpr int kCellSize = 32;
inline constexpr int kLeft = 11;
inline constexpr int kTop = 7;

// K black, P purple, S silver, D dark yellow, Y yellow, '.' transparent.
inline constexpr std::array<std::string_view, 17> kRows = {
    "....K....",  // 7
    "...PSK...",  // 8
    "..DYSSK..",  // 9
    ".DYYSSSK.",  // 10
    "DDDDPDPDK",  // 11
    "...DYP...",  // 12
    "...DYP...",  // 13
    "...DYP...",  // 14
    "...DYP...",  // 15
    "...DYP...",  // 16
    "...DYP...",  // 17
    "...DYP...",  // 18
    "...DYP...",  // 19
    "...DYP...",  // 20
    "...DYP...",  // 21
    "...DYP...",  // 22
    "...KPK...",  // 23
};

inline constexpr std::array<std::pair<char, Rgb>, 5> kPalette = {{
    {'K', {0, 0, 0}},
    {'P', {128, 0, 128}},
    {'S', {192, 192, 192}},
    {'D', {128, 128, 0}},
    {'Y', {255, 255, 0}},
}};

// The letter of the cell's pixel (x, y), '.' where it is transparent.
[[nodiscard]] constexpr char KeyAt(int x, int y) {
    const int row = y - kTop;
    const int column = x - kLeft;
    if (row < 0 || row >= static_cast<int>(kRows.size()) || column < 0 ||
        column >= static_cast<int>(kRows[0].size())) {
        return '.';
    }
    return kRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// The colour of a letter; nothing for '.'.
[[nodiscard]] constexpr std::optional<Rgb> ColourOfKey(char key) {
    for (const auto& [letter, colour] : kPalette) {
        if (letter == key) {
            return colour;
        }
    }
    return std::nullopt;
}

// The cell's pixel (x, y); nothing where it is transparent.
[[nodiscard]] constexpr std::optional<Rgb> PixelAt(int x, int y) {
    return ColourOfKey(KeyAt(x, y));
}

}  // namespace arrow_picture
