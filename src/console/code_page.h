#pragma once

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
// The length of a UTF-8 sequence from its lead byte: 1 for ASCII, 0 for a byte that
// cannot lead one.
int utf8Length(std::uint8_t lead);
// Whether `next` may follow `sofar`, the start of a sequence: a continuation byte that
// keeps it from an overlong form, a surrogate or a value past U+10FFFF.
bool utf8Continues(std::string_view sofar, std::uint8_t next);
// The character of a whole, well-formed sequence.
char32_t utf8Value(std::string_view sequence);
// UTF-8 for a text of codes as the screen shows it: a code shown as an empty cell is a blank.
std::string shownText(std::string_view codes);
// UTF-8 for a text of codes, each as its own glyph; code 0, which has none, as `zeroGlyph`.
std::string glyphText(std::string_view codes, char32_t zeroGlyph);

// How a code is drawn on a terminal that takes no UTF-8: through the terminal's own
// line-drawing set, by its letter in the VT100 set that terminfo's acsc maps ('q' a
// horizontal line, 'a' a checkerboard), or else as a printable ASCII stand-in.
struct PlainGlyph {
    bool lineDrawing = false;
    char letter = ' ';  // the line-drawing letter, or the ASCII stand-in

    bool operator==(const PlainGlyph&) const = default;
};
PlainGlyph plainGlyphOf(std::uint8_t code);

}  // namespace tolvane
