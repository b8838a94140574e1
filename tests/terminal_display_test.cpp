/*
 * Checks the functions that decide what a terminal is sent: colour numbers, cleaned capability
 * strings, the too-small notice, the screen as plain text, and the locale asked for. No terminal
 * is opened; values go in and the results are compared. The colour test computes the red, green
 * and blue of both palettes itself, so a chosen number is judged by how near its colour comes and
 * not against a second copy of the table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/screen_text.h"
#include "terminal/terminal_display.h"

namespace tolvane {
namespace {

struct Rgb {
    int red, green, blue;
};

// The colour an xterm shows for one of its 256, past the 16 a user may set.
Rgb xtermRgb(int index)
{
    // 232 to 255 are a ramp of greys in steps of 10, from 8 up to 238.
    if (index >= 232) {
        const int grey = 8 + 10 * (index - 232);
        return {grey, grey, grey};
    }
    const int levels[] = {0, 95, 135, 175, 215, 255};
    // From 16 on the colours form a 6 x 6 x 6 cube with blue changing fastest. For 130, cube is
    // 114, which gives levels 3, 1 and 0: (175, 95, 0). An index under 16 would make cube negative
    // and could read outside levels.
    const int cube = index - 16;
    return {levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
}

// The DOS palette: low intensity 170, high 255 with 85 beneath, and brown's green halved.
Rgb dosRgb(int colour)
{
    // Must come before the general rule, which would make 6 the dark yellow (170, 170, 0).
    if (colour == 6) return {170, 85, 0};
    // Bit 8 is intensity, 4 red, 2 green and 1 blue: 4 gives (170, 0, 0) and 12 gives (255, 85,
    // 85).
    const int on = colour & 8 ? 255 : 170;
    const int off = colour & 8 ? 85 : 0;
    return {colour & 4 ? on : off, colour & 2 ? on : off, colour & 1 ? on : off};
}

TEST(TerminalColour, ShowsEachDosColourAsTheNearestTheTerminalHas)
{
    for (int dos = 0; dos < 16; ++dos) {
        // Full: one of the fixed 240, within a step of the DOS colour, never the user's 16.
        const int full = terminalColour(dos, ColourDepth::Full);
        // ASSERT, not EXPECT, since xtermRgb below only holds for 16 to 255.
        ASSERT_GE(full, 16) << dos;
        ASSERT_LE(full, 255) << dos;
        const Rgb want = dosRgb(dos);
        const Rgb got = xtermRgb(full);
        // The three channel differences are summed. Brown shown as 130 is 5 + 10 + 0 = 15 off and
        // passes; as 136, which is (175, 135, 0), it would be 55 off.
        EXPECT_LE(std::abs(got.red - want.red) + std::abs(got.green - want.green) + std::abs(got.blue - want.blue), 30)
            << dos << " shown as " << full;
        // Sixteen: ANSI numbers red as 1 and blue as 4, DOS the other way round.
        const int sixteen = terminalColour(dos, ColourDepth::Sixteen);
        // Bits 8 and 2 stay while 1 and 4 change places: DOS 14 (8 + 4 + 2) becomes 8 + 2 + 1 =
        // 11.
        EXPECT_EQ(sixteen, (dos & 8) | (dos & 2) | (dos & 1) << 2 | (dos & 4) >> 2) << dos;
        // Eight: the same hue, without the bright half.
        EXPECT_EQ(terminalColour(dos, ColourDepth::Eight), sixteen & 7) << dos;
    }
}

TEST(WithoutPadding, TakesOutTerminfoDelaysAndLeavesOtherText)
{
    // A delay is a whole "$<number>", with an optional decimal, '*' or '/'. Forms that are
    // unclosed or hold no number are ordinary text and stay. In the last row the first '$' starts
    // no delay, so just "<3>" and the '$' before it go.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},           // vt100's sgr0
        {"$<5*/>\x1b[H$<1.5*>\x1b[J", "\x1b[H\x1b[J"},
        {"\x1b[?25h", "\x1b[?25h"},
        {"$<", "$<"},
        {"$<>", "$<>"},
        {"$<2", "$<2"},
        {"$<x>", "$<x>"},
        {"5$$<3>$", "5$$"},
    };
    for (const auto& [capability, sent] : table)
        EXPECT_EQ(withoutPadding(capability), sent) << capability;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " ") + line;
    return text;
}

TEST(TooSmallNotice, NamesBothSizesInLinesThatFit)
{
    const std::string wanted =
        "Tolvane needs a terminal of 80 x 25; this one is 60 x 20. Please make it larger.";
    for (int columns : {79, 60, 30, 12}) {
        // Rows come first in the call, though the notice names the columns first.
        const std::vector<std::string> lines = tooSmallNotice(20, columns);
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), std::size_t(columns)) << columns;
        // The full text is compared at one width only, because the notice names the width it was
        // given.
        if (columns == 60) {
            EXPECT_EQ(joined(lines), wanted);
        }
        EXPECT_NE(joined(lines).find(" x 20."), std::string::npos) << columns;
    }
    // With a width of 100 the whole notice takes 81 characters, so it stays on one line.
    EXPECT_EQ(tooSmallNotice(20, 100).size(), 1u);
    // Breaks fall at the ends of clauses where they can: the first sentence has 57 characters, and
    // a plain word wrap would still fit "Please make" beside it within 70.
    EXPECT_EQ(tooSmallNotice(24, 70),
              (std::vector<std::string>{"Tolvane needs a terminal of 80 x 25; this one is 70 x 24.",
                                        "Please make it larger."}));
    EXPECT_EQ(tooSmallNotice(24, 40),
              (std::vector<std::string>{"Tolvane needs a terminal of 80 x 25;",
                                        "this one is 40 x 24.", "Please make it larger."}));
}

TEST(TooSmallNotice, CutsWhatDoesNotFit)
{
    for (const std::string& line : tooSmallNotice(30, 5))
        EXPECT_LE(line.size(), 5u);
    // The full notice needs more than two lines at 20 columns, so the row count limits it here.
    EXPECT_EQ(tooSmallNotice(2, 20).size(), 2u);
    EXPECT_TRUE(tooSmallNotice(0, 0).empty());
}

TEST(ScreenText, GivesTwentyFiveLinesOfGlyphsWithoutTrailingBlanks)
{
    TextScreen screen;
    screen.clear();
    screen.locate(2, 3);
    screen.write(std::string("\xc9\xcd\xbb"));  // box corners and line
    screen.locate(3, 1);
    screen.write(std::string("a\x01\x7f\x82 b"));  // glyphs of control codes, e acute
    screen.locate(4, 1);
    screen.write(std::string("x\xff\xff"));  // 255 shows blank
    // Writing the last cell must not scroll the screen, or the box in lines[1] would have moved
    // up.
    screen.locate(25, 80);
    screen.write("z");

    std::istringstream text(screenText(screen));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "  ╔═╗");
    EXPECT_EQ(lines[2], "a☺⌂é b");
    EXPECT_EQ(lines[3], "x");
    EXPECT_EQ(lines[24], std::string(79, ' ') + "z");
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(TerminalLocale, TheCharacterTypeComesFromLcAllThenLcCtypeThenLang)
{
    struct Row {
        const char* all;
        const char* ctype;
        const char* lang;
        std::string requested;
    };
    const std::vector<Row> table = {
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8"},
        {nullptr, "C", "de_DE.UTF-8", "C"},
        {"C", "en_GB.UTF-8", "de_DE.UTF-8", "C"},
        {"", "", "fr_FR.UTF-8", "fr_FR.UTF-8"},  // set but empty counts as unset
    };
    for (const Row& row : table) {
        // Stands in for getenv, with null for a variable that is not set, so the test leaves the
        // real environment alone.
        auto environment = [&](const char* name) -> const char* {
            const std::string_view wanted = name;
            return wanted == "LC_ALL" ? row.all : wanted == "LC_CTYPE" ? row.ctype : wanted == "LANG" ? row.lang : nullptr;
        };
        EXPECT_EQ(requestedLocale(environment), row.requested) << row.requested;
    }
}

TEST(TerminalLocale, TellsALocaleNameOfUtf8)
{
    // The encoding is what follows the dot, up to any '@', with "utf8" as good as "UTF-8". A name
    // without one does not count, nor does UTF-16.
    const std::vector<std::pair<std::string, bool>> table = {
        {"en_GB.UTF-8", true},      {"C.UTF-8", true},         {"de_DE.utf8", true},
        {"sr_RS.UTF-8@latin", true}, {"C", false},             {"POSIX", false},
        {"", false},                {"en_US.ISO-8859-1", false}, {"de_DE@euro", false},
        {"en_US.UTF-16", false},
    };
    for (const auto& [name, utf8] : table)
        EXPECT_EQ(localeNameIsUtf8(name), utf8) << name;
}

}  // namespace
}  // namespace tolvane
