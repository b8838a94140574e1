/*
 * Checks how one-byte character codes become something a plain terminal can draw: a letter, with a
 * flag telling whether it is read in the line drawing set or as ASCII. The first test pins chosen
 * codes to exact results. The second runs through all 256 codes and holds plainGlyphOf to general
 * rules, with the Unicode value from glyphOf deciding which rule applies.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "console/code_page.h"

namespace tolvane {
namespace {

TEST(PlainGlyph, DrawsLinesAndBlocksFromTheLineDrawingSetAndTheRestInAscii)
{
    struct Row {
        int code;
        PlainGlyph drawn;
    };
    // Codes may share a letter where the set has no closer form: 201, 218 and 213 all become 'l',
    // the upper left corner.
    const std::vector<Row> table = {
        // The title's double box, drawn single.
        {201, {true, 'l'}}, {205, {true, 'q'}}, {187, {true, 'k'}},
        {186, {true, 'x'}}, {200, {true, 'm'}}, {188, {true, 'j'}},
        // The single lines of the problems' tables.
        {218, {true, 'l'}}, {196, {true, 'q'}}, {194, {true, 'w'}}, {191, {true, 'k'}},
        {179, {true, 'x'}}, {195, {true, 't'}}, {197, {true, 'n'}}, {180, {true, 'u'}},
        {192, {true, 'm'}}, {193, {true, 'v'}}, {217, {true, 'j'}},
        // Mixed lines, shades and blocks.
        {213, {true, 'l'}}, {216, {true, 'n'}}, {182, {true, 'u'}},
        {176, {true, 'a'}}, {177, {true, 'a'}}, {178, {true, 'a'}}, {219, {true, '0'}}, {223, {true, '0'}},
        // Signs the set has.
        {248, {true, 'f'}}, {241, {true, 'g'}}, {243, {true, 'y'}}, {242, {true, 'z'}}, {156, {true, '}'}},
        {24, {true, '-'}}, {27, {true, ','}},
        // ASCII stand-ins for the rest.
        {'A', {false, 'A'}}, {'~', {false, '~'}}, {' ', {false, ' '}}, {1, {false, '@'}},
        {16, {false, '>'}}, {30, {false, '^'}}, {127, {false, '^'}}, {128, {false, 'C'}},
        {130, {false, 'e'}}, {154, {false, 'U'}}, {164, {false, 'n'}}, {171, {false, '/'}},
        {225, {false, 'B'}}, {246, {false, '/'}}, {253, {false, '2'}}, {254, {false, '#'}},
    };
    for (const Row& row : table)
        EXPECT_EQ(plainGlyphOf(std::uint8_t(row.code)), row.drawn) << row.code;
}

TEST(PlainGlyph, EveryCodeIsAPrintableAsciiByteAndEveryLineOrBlockGoesThroughTheSet)
{
    constexpr std::string_view Vt100Letters = "`afgjklmnqtuvwxyz{|}~0,+.-h";
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int code = 0; code < 256; ++code) {
        const PlainGlyph drawn = plainGlyphOf(std::uint8_t(code));
        EXPECT_GE(drawn.letter, 0x20) << code;
        EXPECT_LE(drawn.letter, 0x7E) << code;
        const char32_t glyph = glyphOf(std::uint8_t(code));
        // These are Unicode's box drawing and block element ranges. The rule runs one way only:
        // code 248 is a sign, yet it uses the set too.
        if (glyph >= 0x2500 && glyph <= 0x259F) {
            EXPECT_TRUE(drawn.lineDrawing) << code;
        }
        if (drawn.lineDrawing) {
            EXPECT_NE(Vt100Letters.find(drawn.letter), std::string_view::npos) << code;
        } else if (glyph >= 0x20 && glyph < 0x7F) {
            EXPECT_EQ(char32_t(drawn.letter), glyph) << code;
        }
    }
}

}  // namespace
}  // namespace tolvane
