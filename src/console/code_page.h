#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

// The Unicode glyph that shows a code page 437 code (0 gives U+0000).
char32_t glyphOf(std::uint8_t code);
// The code page 437 code of a glyph; ASCII maps to itself, 0x01-0x1F to the control codes.
std::optional<std::uint8_t> codeOf(char32_t glyph);
// Codes shown as an empty cell.
bool showsBlank(std::uint8_t code);
std::string encodeUtf8(char32_t c);

}  // namespace tolvane
