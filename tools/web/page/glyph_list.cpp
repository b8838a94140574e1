// Writes the characters the game can draw, as the font subsetter reads them: one code
// point a line, each code of the game's code page as its glyph, and the blank the
// terminal draws in an empty cell.
#include <cstdint>
#include <cstdio>
#include <set>

#include "console/code_page.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::set<char32_t> glyphs{U' ', U'\u00a0'};
    for (int code = 1; code < 256; ++code)
        glyphs.insert(tolvane::glyphOf(static_cast<std::uint8_t>(code)));
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    for (char32_t glyph : glyphs)
        std::fprintf(out, "U+%04X\n", static_cast<unsigned>(glyph));
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
