/*
 * Turns one-byte screen codes into Unicode, UTF-8 or a single plain character, and Unicode back
 * into codes. On the way out a code goes through the glyph table and then encodeUtf8, which
 * shownText and glyphText do for whole strings. On the way in, utf8Length judges the lead byte,
 * utf8Continues each byte after it, utf8Value joins them and codeOf looks up the result; each step
 * relies on the checks before it. The tables are compile-time constants and no call leaves state
 * behind.
 */
#include "console/code_page.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tolvane {

namespace {

// Code page 437 with the graphic symbols for 1-31 and 127; 0 stands for itself.
constexpr std::array<char32_t, 256> Glyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Printable ASCII for every code: the letter without its mark, the nearest sign, '+'
// for a corner or crossing and '#' for a block.
constexpr std::string_view AsciiStandIns =
    " @@*****#o#mf***><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--//!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";
static_assert(AsciiStandIns.size() == 256);

// The codes that the VT100 line-drawing set has a glyph for, with its letter. The
// double lines have none of their own and are drawn single.
constexpr std::pair<std::uint8_t, char> LineDrawing[] = {
    {4, '`'},   {7, '~'},   {24, '-'},  {25, '.'},  {26, '+'},  {27, ','},  {156, '}'},
    {176, 'a'}, {177, 'a'}, {178, 'a'}, {179, 'x'}, {180, 'u'}, {181, 'u'}, {182, 'u'},
    {183, 'k'}, {184, 'k'}, {185, 'u'}, {186, 'x'}, {187, 'k'}, {188, 'j'}, {189, 'j'},
    {190, 'j'}, {191, 'k'}, {192, 'm'}, {193, 'v'}, {194, 'w'}, {195, 't'}, {196, 'q'},
    {197, 'n'}, {198, 't'}, {199, 't'}, {200, 'm'}, {201, 'l'}, {202, 'v'}, {203, 'w'},
    {204, 't'}, {205, 'q'}, {206, 'n'}, {207, 'v'}, {208, 'v'}, {209, 'w'}, {210, 'w'},
    {211, 'm'}, {212, 'm'}, {213, 'l'}, {214, 'l'}, {215, 'n'}, {216, 'n'}, {217, 'j'},
    {218, 'l'}, {219, '0'}, {220, '0'}, {221, '0'}, {222, '0'}, {223, '0'}, {227, '{'},
    {241, 'g'}, {242, 'z'}, {243, 'y'}, {248, 'f'}, {249, '~'}, {250, '~'},
};

// Spreads the pairs into a table indexed by code, so that a lookup needs no search. Codes without
// a pair keep the value 0, which is distinct from the letter '0' that the blocks 219 to 223 use.
constexpr std::array<char, 256> lineDrawingLetters()
{
    std::array<char, 256> letters{};
    for (const auto& [code, letter] : LineDrawing)
        letters[code] = letter;
    return letters;
}

constexpr std::array<char, 256> LineDrawingLetters = lineDrawingLetters();

}  // namespace

PlainGlyph plainGlyphOf(std::uint8_t code)
{
    if (const char letter = LineDrawingLetters[code]; letter != 0) return {true, letter};
    return {false, AsciiStandIns[code]};
}

char32_t glyphOf(std::uint8_t code) { return Glyphs[code]; }

// Control characters and DEL keep their own numbers, so both U+000A and the graphic symbol U+25D9
// give 10. A glyph outside the table gives nullopt.
std::optional<std::uint8_t> codeOf(char32_t glyph)
{
    if (glyph < 0x20 || glyph == 0x7F) return std::uint8_t(glyph);
    // Entry 0 is skipped because U+0000 has already returned; the index is still counted from the
    // start of the table, so it equals the code.
    auto at = std::find(Glyphs.begin() + 1, Glyphs.end(), glyph);
    if (at == Glyphs.end()) return std::nullopt;
    return std::uint8_t(at - Glyphs.begin());
}

// Code 255 is the no-break space, U+00A0 in the table.
bool showsBlank(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

// The value's size picks one to four bytes, each after the first carrying six bits: U+2588, the
// glyph of code 219, becomes E2 96 88.
std::string encodeUtf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Gives 0 for a byte that cannot start a sequence: a continuation byte (80 to BF), C0 and C1,
// which could only begin overlong forms, and F5 upwards, which would pass U+10FFFF.
int utf8Length(std::uint8_t lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Expects the bytes accepted so far, lead first. Only the second byte has narrower ranges: after
// E0 and F0 they shut out overlong forms, after ED the surrogates, and after F4 values above
// U+10FFFF.
bool utf8Continues(std::string_view sofar, std::uint8_t next)
{
    if ((next & 0xC0) != 0x80) return false;
    if (sofar.size() != 1) return true;
    switch (std::uint8_t(sofar[0])) {
    case 0xE0: return next >= 0xA0;
    case 0xED: return next <= 0x9F;
    case 0xF0: return next >= 0x90;
    case 0xF4: return next <= 0x8F;
    default: return true;
    }
}

// Needs a complete, checked sequence of one to four bytes, as its length picks the mask for the
// lead byte. E2 96 88 grows from 2 to 0x96 to 0x2588.
char32_t utf8Value(std::string_view sequence)
{
    static constexpr std::uint8_t LeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = std::uint8_t(sequence[0]) & LeadMasks[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        c = (c << 6) | (std::uint8_t(sequence[i]) & 0x3F);
    return c;
}

// Blank codes all become an ordinary space, so 0 puts no NUL into the text and 255 no U+00A0.
std::string shownText(std::string_view codes)
{
    std::string out;
    for (char c : codes) {
        const auto code = std::uint8_t(c);
        out += showsBlank(code) ? std::string(" ") : encodeUtf8(glyphOf(code));
    }
    return out;
}

// Unlike shownText, this keeps 255 as U+00A0 and lets the caller choose what stands for 0, whose
// table entry would encode as a NUL byte.
std::string glyphText(std::string_view codes, char32_t zeroGlyph)
{
    std::string out;
    for (char c : codes) {
        const auto code = std::uint8_t(c);
        out += encodeUtf8(code == 0 ? zeroGlyph : glyphOf(code));
    }
    return out;
}

}  // namespace tolvane
