/*
 * Pins down how a grid of 25 rows by 80 columns places text, moves its cursor, scrolls and formats
 * numbers. The screen tests start from a fresh screen, write to it and read back cells, row text
 * or the cursor. Rules with many cases run as parameterised tests over tables. Rows and columns
 * count from 1 but string offsets from 0, so column 9 is offset 8 in a row's text. Colours and
 * cursor carry over from one call to the next, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/run_time_error.h"
#include "console/text_screen.h"

namespace tolvane {
namespace {

std::string trimmed(const TextScreen& screen, int row)
{
    std::string text = screen.rowCodes(row);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct Cursor {
    int row;
    int column;
};


TEST(TextScreenTest, ClearFillsEveryCellIncludingRow25AndHomesTheCursor)
{
    TextScreen screen;
    screen.locate(25, 1);
    screen.write("xyz");
    // Set before the clear, because clearing fills the cells with the colours in force at that
    // moment.
    screen.setColours(7, 1);
    screen.clear();
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(screen.cell(row, column), (Cell{32, 7, 1, false})) << row << "," << column;
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(TextScreenTest, WritingUpToTheEndOfARowLeavesTheCursorPastIt)
{
    TextScreen screen;
    // 79 letters leave the cursor on the last column. The 80th moves it to 81, a resting place
    // past the row, and the break waits until more text comes.
    screen.write(std::string(79, 'a'));
    EXPECT_EQ(screen.cursorColumn(), 80);
    screen.write("b");
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 81);
    EXPECT_EQ(screen.cell(2, 1).code, ' ');
    // No column is left, so the next text starts on the next row.
    screen.write("c");
    EXPECT_EQ(screen.cell(2, 1).code, 'c');
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST(TextScreenTest, PictureTextAtColumn81BreaksOnlyForTheNextShownCharacter)
{
    TextScreen screen;
    screen.locate(3, 1);
    // Exactly fills row 3 and leaves the cursor at column 81, so the digit has to open row 4.
    screen.write(std::string(80, 'x'));
    screen.writeFormatted(7, "#");
    EXPECT_EQ(screen.cell(4, 1).code, '7');
}

// A text of the given length is written on row 5 from the given column; the last two fields say
// where it must begin.
struct FitCase {
    const char* name;
    int column;
    std::size_t length;
    int startRow;
    int startColumn;
};

// googletest finds this by the argument's namespace, so it must stay beside the type. Failures
// then show the case's name instead of its bytes.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitRuleTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRuleTest, StartsTheTextWhereTheRuleSays)
{
    const FitCase& c = GetParam();
    TextScreen screen;
    screen.locate(5, c.column);
    screen.write(std::string(c.length, 'q'));
    EXPECT_EQ(screen.cell(c.startRow, c.startColumn).code, 'q');
    // A blank just before the start shows that no part of the text was placed earlier. Column 1
    // has no cell before it.
    if (c.startColumn > 1) {
        EXPECT_EQ(screen.cell(c.startRow, c.startColumn - 1).code, ' ');
    }
}

// Text that does not fit in the rest of the row starts on the next one, unless it already starts
// at column 1. From column 25, 56 characters end at 25 + 56 - 1 = 80 and fit, while 57 would need
// column 81. At 100 characters no row is long enough, so only the starting column decides.
INSTANTIATE_TEST_SUITE_P(Cases, FitRuleTest,
    ::testing::Values(FitCase{"fits_exactly", 25, 56, 5, 25},
                      FitCase{"one_too_many", 25, 57, 6, 1},
                      FitCase{"long_text_from_column_1", 1, 100, 5, 1},
                      FitCase{"long_text_elsewhere", 10, 100, 6, 1}));

TEST(TextScreenTest, TextThatDoesNotFitOnRow24ScrollsFirst)
{
    TextScreen screen;
    screen.locate(1, 1);
    screen.write("top");
    screen.locate(2, 1);
    screen.write("second");
    screen.locate(25, 1);
    screen.write("status");
    // Columns 70 to 80 leave 11 places for 20 characters. There is no lower row to move to within
    // rows 1 to 24, so these scroll up by one: "top" is lost and "second" takes its place.
    screen.locate(24, 70);
    screen.write(std::string(20, 'z'));
    EXPECT_EQ(trimmed(screen, 1), "second");
    EXPECT_EQ(trimmed(screen, 24), std::string(20, 'z'));
    EXPECT_EQ(trimmed(screen, 25), "status");
}

TEST(TextScreenTest, LineBreakOnRow25ScrollsRows1To24AndKeepsRow25)
{
    TextScreen screen;
    screen.locate(24, 1);
    screen.write("last");
    screen.locate(25, 1);
    screen.write("status");
    // The break cannot go below row 25, so it scrolls the rows above and puts the cursor on the
    // emptied row 24.
    screen.lineBreak();
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(trimmed(screen, 23), "last");
    EXPECT_EQ(trimmed(screen, 24), "");
    EXPECT_EQ(trimmed(screen, 25), "status");
}

TEST(TextScreenTest, ScrolledInRowTakesTheCurrentColours)
{
    TextScreen screen;
    screen.setColours(7, 1);
    screen.clear();
    // Different from the colours of the clear, so the new row 24 can be told from the old one,
    // which is now row 23.
    screen.setColours(15, 4);
    screen.locate(24, 1);
    screen.lineBreak();
    EXPECT_EQ(screen.cell(24, 1), (Cell{32, 15, 4, false}));
    EXPECT_EQ(screen.cell(23, 1), (Cell{32, 7, 1, false}));
}

TEST(TextScreenTest, NumberTextHasASignPlaceAndATrailingBlank)
{
    TextScreen screen;
    // One digit takes three columns, with a blank for the sign before it and one after, so the
    // cursor goes from 9 to 12. Two digits take it to 13.
    screen.locate(25, 9);
    screen.writeNumber(7);
    EXPECT_EQ(screen.rowCodes(25).substr(8, 3), " 7 ");
    EXPECT_EQ(screen.cursorColumn(), 12);
    screen.locate(25, 9);
    screen.writeNumber(12);
    EXPECT_EQ(screen.cursorColumn(), 13);
    EXPECT_EQ(numberText(500), " 500 ");
    EXPECT_EQ(numberText(-3), "-3 ");
    EXPECT_EQ(numberText(0), " 0 ");
}

struct PictureCase {
    float value;
    const char* picture;
    const char* text;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.value << " as " << c.picture; }

class PictureTextTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTextTest, MakesTheText)
{
    EXPECT_EQ(pictureText(GetParam().value, GetParam().picture), GetParam().text);
}

// The picture sets the least width. Shorter values are filled with blanks on the left, so 500 in
// six places gets three. Longer ones are written whole behind a percent sign, so 450 in one place
// gives "%450". A comma appears only where there are digits before it, and 2.5 rounds up to 3.
INSTANTIATE_TEST_SUITE_P(Cases, PictureTextTest,
    ::testing::Values(PictureCase{0, "#", "0"}, PictureCase{500, "###", "500"},
                      PictureCase{1500, "#,###", "1,500"}, PictureCase{12500, "##,###", "12,500"},
                      PictureCase{0, "##,###", "     0"}, PictureCase{500, "##,###", "   500"},
                      PictureCase{1500, "##,###", " 1,500"}, PictureCase{100000, "##,###", "%100,000"},
                      PictureCase{2.5f, "#", "3"}, PictureCase{450, "#", "%450"},
                      // Stored scores are unchecked: odd values give short, safe texts.
                      PictureCase{1e30f, "##,###", "%1E+30"},
                      PictureCase{std::numeric_limits<float>::infinity(), "##,###", "%INF"},
                      PictureCase{std::numeric_limits<float>::quiet_NaN(), "#", "%NAN"}));

struct ScoreCase {
    float score;
    const char* shown;
};

void PrintTo(const ScoreCase& c, std::ostream* out) { *out << c.score; }

class FormatScoreTest : public ::testing::TestWithParam<ScoreCase> {};

// A total after the greeting or on the status row: its digits and commas, no blank
// before it, and no overflow mark at any length a game reaches.
TEST_P(FormatScoreTest, AScoreIsWrittenInJustItsOwnWidth)
{
    TextScreen screen;
    screen.locate(12, 40);
    // The picture is made from the score itself, so its width should match with neither blanks nor
    // a percent sign.
    screen.writeFormatted(GetParam().score, formatScore(GetParam().score));
    const std::string shown = GetParam().shown;
    // Reads one column more than the score needs, to show that nothing follows it.
    EXPECT_EQ(screen.rowCodes(12).substr(39, shown.size() + 1), shown + " ");
    EXPECT_EQ(screen.cursorColumn(), 40 + int(shown.size()));
}

// The values sit on both sides of each change in length. From 999 to 1,000 the text grows by two,
// a digit and the comma.
INSTANTIATE_TEST_SUITE_P(Boundaries, FormatScoreTest,
    ::testing::Values(ScoreCase{0, "0"}, ScoreCase{9, "9"}, ScoreCase{10, "10"}, ScoreCase{99, "99"},
                      ScoreCase{100, "100"}, ScoreCase{999, "999"}, ScoreCase{1000, "1,000"},
                      ScoreCase{9999, "9,999"}, ScoreCase{10000, "10,000"}, ScoreCase{87500, "87,500"}));

TEST(TextScreenTest, FormattedZeroAtColumn55FillsSixColumns)
{
    TextScreen screen;
    screen.locate(8, 55);
    // The mark lies under the first of the six columns, so the leading blanks must really be
    // written over it.
    screen.write("x");
    screen.locate(8, 55);
    screen.writeFormatted(0, "##,###");
    EXPECT_EQ(screen.rowCodes(8).substr(54, 6), "     0");
    EXPECT_EQ(screen.cursorColumn(), 61);
}

TEST(TextScreenTest, TabWritesBlanksToTheNextTabColumnInTheCurrentColours)
{
    TextScreen screen;
    screen.setColours(1, 7);
    screen.locate(12, 25);
    // The "a" leaves the cursor at column 26, and the next tab column is 33, so the tab fills
    // seven cells.
    screen.write("a\tb");
    // The first and last of these cells have the current colours, which a tab that only moved the
    // cursor would not give them.
    EXPECT_EQ(screen.cell(12, 26), (Cell{32, 1, 7, false}));
    EXPECT_EQ(screen.cell(12, 32), (Cell{32, 1, 7, false}));
    EXPECT_EQ(screen.cell(12, 33).code, 'b');
}

TEST(TextScreenTest, BellBeepsWithoutAMarkAndBackspaceIsAGlyph)
{
    TextScreen screen;
    screen.locate(3, 10);
    // The bell takes no column, so "b" lands right after "a", while the backspace code fills a
    // cell like a letter.
    screen.write(std::string("a\ab\bc"));
    EXPECT_EQ(screen.takeBeeps(), 1);
    EXPECT_EQ(screen.rowCodes(3).substr(9, 4), std::string("ab\bc"));
    // Taking the beeps also resets their count.
    EXPECT_EQ(screen.takeBeeps(), 0);
}

// The bank tool refuses the codes actsOn names, so it must name exactly those that
// writing does not put in a cell.
TEST(TextScreenTest, ACodeActsExactlyWhenWritingItPutsItNowhere)
{
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        TextScreen screen;
        // Away from the edges and off a tab column, so a code that moves the cursor does so
        // freely.
        screen.locate(5, 10);
        // Built with a count, so code 0 is written as a character too.
        screen.write(std::string(1, char(code)));
        // The cell and the cursor are both needed: code 28 also ends at column 11 but leaves the
        // cell blank.
        const bool putItself = screen.cell(5, 10).code == code && screen.cursorRow() == 5 && screen.cursorColumn() == 11;
        EXPECT_EQ(TextScreen::actsOn(std::uint8_t(code)), !putItself);
    }
}

struct MoveCase {
    const char* name;
    char code;
    Cursor from;
    Cursor to;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class CursorCodeTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CursorCodeTest, MovesTheCursorWithoutScrolling)
{
    const MoveCase& c = GetParam();
    TextScreen screen;
    screen.locate(1, 1);
    // A scroll would carry this text off row 1, so finding it there at the end proves that none
    // happened.
    screen.write("mark");
    screen.locate(c.from.row, c.from.column);
    screen.write(std::string(1, c.code));
    EXPECT_EQ(screen.cursorRow(), c.to.row);
    EXPECT_EQ(screen.cursorColumn(), c.to.column);
    EXPECT_EQ(screen.rowCodes(1).substr(0, 4), "mark");
}

// Right and left wrap between rows, but moves stop where they would leave rows 1 to 24, and a
// cursor on row 25 stays there for left and up. Line feed and carriage return both go to the start
// of the next row, from 9,9 to 10,1.
INSTANTIATE_TEST_SUITE_P(Cases, CursorCodeTest,
    ::testing::Values(MoveCase{"right", 28, {5, 10}, {5, 11}}, MoveCase{"right_wraps", 28, {5, 80}, {6, 1}},
                      MoveCase{"right_row24_stays", 28, {24, 80}, {24, 80}},
                      MoveCase{"left", 29, {5, 10}, {5, 9}}, MoveCase{"left_wraps", 29, {5, 1}, {4, 80}},
                      MoveCase{"left_row1_stays", 29, {1, 1}, {1, 1}},
                      MoveCase{"left_row25_stays", 29, {25, 1}, {25, 1}},
                      MoveCase{"up", 30, {5, 3}, {4, 3}}, MoveCase{"up_row25_stays", 30, {25, 3}, {25, 3}},
                      MoveCase{"down", 31, {5, 3}, {6, 3}}, MoveCase{"down_row24_stays", 31, {24, 3}, {24, 3}},
                      MoveCase{"home", 11, {9, 9}, {1, 1}}, MoveCase{"line_feed", 10, {9, 9}, {10, 1}},
                      MoveCase{"carriage_return", 13, {9, 9}, {10, 1}}));

TEST(TextScreenTest, FormFeedClears)
{
    TextScreen screen;
    screen.write("abc");
    // Moves the cursor away from row 1, so that its return there is the work of the form feed.
    screen.locate(10, 10);
    screen.write("\f");
    EXPECT_EQ(trimmed(screen, 1), "");
    EXPECT_EQ(screen.cursorRow(), 1);
}

TEST(TextScreenTest, BlinkingForegroundsAndUntouchedCells)
{
    TextScreen screen;
    // New colours apply to later writing only, so a cell not yet written keeps the ones it started
    // with.
    screen.setColours(0, 0);
    EXPECT_EQ(screen.cell(1, 1), (Cell{32, 7, 0, false}));
    // Foregrounds from 16 up mean the colour less 16, blinking: 31 gives colour 15 with blink set.
    screen.setColours(31, 1);
    screen.write("!");
    EXPECT_EQ(screen.cell(1, 1), (Cell{'!', 15, 1, true}));
}

TEST(TextScreenTest, EmptyTextWritesNothingUnlessABreakIsAsked)
{
    TextScreen screen;
    // On the last column even one more character would fill the row, so a cursor that stays at 80
    // shows that nothing was written.
    screen.locate(4, 80);
    screen.write("");
    EXPECT_EQ(screen.cursorColumn(), 80);
    // An asked break ends the row even when there is no text to write.
    screen.write("", Break::Yes);
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

struct BadCall {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*call)(TextScreen&);
};

void PrintTo(const BadCall& c, std::ostream* out) { *out << c.name; }

class IllegalFunctionCallTest : public ::testing::TestWithParam<BadCall> {};

TEST_P(IllegalFunctionCallTest, RaisesError5)
{
    TextScreen screen;
    try {
        GetParam().call(screen);
        // Reached only if the call returns normally. An exception of another type passes the
        // handler below and fails the test through googletest.
        FAIL() << "no error";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code(), ErrorCode::IllegalFunctionCall);
        EXPECT_EQ(error.message(), "Illegal function call");
    }
}

// Each value lies one step outside its range: rows 1 to 25, columns 1 to 80, foregrounds up to 31
// and backgrounds up to 15. Column 81 is refused here although writing can leave the cursor there.
INSTANTIATE_TEST_SUITE_P(Cases, IllegalFunctionCallTest,
    ::testing::Values(BadCall{"row0", [](TextScreen& s) { s.locate(0, 1); }},
                      BadCall{"row26", [](TextScreen& s) { s.locate(26, 1); }},
                      BadCall{"column0", [](TextScreen& s) { s.locate(1, 0); }},
                      BadCall{"column81", [](TextScreen& s) { s.locate(1, 81); }},
                      BadCall{"foreground32", [](TextScreen& s) { s.setColours(32, 0); }},
                      BadCall{"background16", [](TextScreen& s) { s.setColours(7, 16); }}));

}  // namespace
}  // namespace tolvane
