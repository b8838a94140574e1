#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// How the teacher's tool writes stored values: every stored byte as the glyph the
// screen shows for it, so no byte of a file reaches the output as a control byte.

// A text field as the screen shows it, in UTF-8, without its trailing blanks.
std::string shownField(std::string_view codes);
// The number of glyphs of shownField, which is the number of columns it takes.
std::size_t shownWidth(std::string_view codes);
// A score in the shortest form that reads back as the same single: 1234.5, 1e+30, nan.
std::string scoreText(float score);
// A count and the noun for it: "1 player", "3 players".
std::string countText(std::size_t n, std::string_view one, std::string_view many);
// A stored level code as a teacher names it: "3-4", "5-6", or another byte as its glyph.
std::string levelText(char level);

// One text field of an RFC 4180 line, quoted when it holds a comma, a quote or a line
// break. A text that begins with = + - @, a tab or a carriage return gets a leading '
// first, so that a spreadsheet shows it as text instead of running it as a formula.
// Numbers are written as they are, never through this.
std::string csvField(std::string_view text);

}  // namespace tolvane
