#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The Unicode glyph that shows a code page 437 code (0 gives U+0000).
char32_t glyphOf(std::uint8_t code);
// The code page 437 code of a glyph; ASCII maps to itself, 0x01-0x1F to the control codes.
std::optional<std::uint8_t> codeOf(char32_t glyph);
// Codes shown as an empty cell.
bool showsBlank(std::uint8_t code);
std::string encodeUtf8(char32_t c);
// UTF-8 for a text of codes as the screen shows it: a code shown as an empty cell is a blank.
std::string shownText(std::string_view codes);
// UTF-8 for a text of codes, each as its own glyph; code 0, which has none, as `zeroGlyph`.
std::string glyphText(std::string_view codes, char32_t zeroGlyph);

}  // namespace tolvane
