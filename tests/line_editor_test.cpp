/*
 * Drives a LineEditor with key presses and checks its text, the outcome it reports for a key, and
 * what it draws on a TextScreen. The parameterized cases and the loop over character codes cover
 * editing through applyKey. The drawing tests then look at single cells, since the field draws its
 * text in reverse colours followed by one blank in normal colours, and the position of that blank
 * depends on how much of the 80-column row the text fills.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "game/line_editor.h"
#include "support/game_files.h"

namespace tolvane {
namespace {

using testing::coloursAre;

KeyPress ch(char c) { return KeyPress::character(std::uint8_t(c)); }

std::vector<KeyPress> typed(const std::string& text)
{
    std::vector<KeyPress> keys;
    for (char c : text)
        keys.push_back(ch(c));
    return keys;
}

// Lets a case join typed text and special keys in one expression. The left side is taken by value,
// so it can be extended and returned without changing the caller's vector.
std::vector<KeyPress> operator+(std::vector<KeyPress> a, const std::vector<KeyPress>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const KeyPress Backspace = KeyPress::character(8);
const KeyPress Enter = KeyPress::character(13);
const KeyPress Esc = KeyPress::character(27);

// The outcome is that of the last key alone, while the text is what the field holds after all of
// them. A field with nothing in it reads as one space, not as an empty string.
struct EditCase {
    const char* what;
    std::vector<KeyPress> keys;
    EditOutcome last;
    std::string text;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

class LineEditorKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, GiveTheTextAndTheOutcome)
{
    const EditCase& c = GetParam();
    LineEditor field(12, 25);
    EditOutcome outcome = EditOutcome::Ignored;
    for (const KeyPress& key : c.keys)
        outcome = field.applyKey(key);
    EXPECT_EQ(outcome, c.last);
    EXPECT_EQ(field.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditorKeys,
    ::testing::Values(
        EditCase{"enter on an untouched field", {Enter}, EditOutcome::Submitted, " "},
        EditCase{"a space into an empty field", typed(" "), EditOutcome::Edited, " "},
        EditCase{"leading spaces are dropped", typed("  ann"), EditOutcome::Edited, "ann"},
        EditCase{"typing", typed("xyz"), EditOutcome::Edited, "xyz"},
        EditCase{"backspace", typed("xyz") + std::vector{Backspace}, EditOutcome::Edited, "xy"},
        EditCase{"backspace to empty", typed("xyz") + std::vector{Backspace, Backspace, Backspace},
                 EditOutcome::Edited, " "},
        EditCase{"backspace on empty still edits", std::vector{Backspace, Backspace}, EditOutcome::Edited, " "},
        EditCase{"inner and trailing spaces stay", typed("a b "), EditOutcome::Edited, "a b "},
        EditCase{"enter keeps the text", typed("ann") + std::vector{Enter}, EditOutcome::Submitted, "ann"},
        EditCase{"escape keeps the text", typed("ann") + std::vector{Esc}, EditOutcome::Escape, "ann"},
        EditCase{"F1 is passed over", typed("a") + std::vector{KeyPress::scan(59)}, EditOutcome::Ignored, "a"},
        EditCase{"an arrow is passed over", typed("a") + std::vector{KeyPress::scan(72)}, EditOutcome::Ignored,
                 "a"},
        EditCase{"code 0 twice is appended", std::vector{KeyPress::scan(0)}, EditOutcome::Edited,
                 std::string(2, '\0')},
        // Typed, a tab would move the cursor on at every later drawing of the text; a
        // key the screen acts on is passed over.
        EditCase{"tab is passed over", typed("a\t"), EditOutcome::Ignored, "a"},
        EditCase{"a semicolon is a character", typed(";"), EditOutcome::Edited, ";"},
        EditCase{"no length limit", typed(std::string(300, 'q')), EditOutcome::Edited, std::string(300, 'q')}));

// The codes the screen acts on (bell, tab, line feed, the page and cursor codes) change
// nothing, like a cursor key: stored in a name, code 12 would clear the Hall of Fame
// screen for every player each time the table is drawn. Every other control code is a
// character.
TEST(LineEditor, TakesNoCodeThatTheScreenActsOn)
{
    for (int code = 0; code < 256; ++code) {
        if (code == 8 || code == 13 || code == 27)
            continue;  // Backspace, Enter and ESC keep their own meaning
        LineEditor field(12, 25);
        // Leading spaces are dropped, so code 32 can be seen to be appended only when a character
        // already stands before it.
        field.applyKey(ch('a'));
        const bool actedOn = code == 7 || (code >= 9 && code <= 12) || (code >= 28 && code <= 31);
        EditOutcome outcome = field.applyKey(KeyPress::character(std::uint8_t(code)));
        EXPECT_EQ(outcome, actedOn ? EditOutcome::Ignored : EditOutcome::Edited) << code;
        // The one-character string is built with an explicit length so that code 0 is kept as a
        // character.
        EXPECT_EQ(field.text(), actedOn ? "a" : "a" + std::string(1, char(code))) << code;
    }
}

TEST(LineEditor, DrawsTheTextInReverseColoursAndOneBlankAfterIt)
{
    TextScreen screen;
    LineEditor field(12, 25);
    field.draw(screen);
    // An empty field still shows its single space in the text colours at the origin, with the
    // blank one column further on.
    EXPECT_EQ(screen.cell(12, 25), (Cell{' ', 1, 7, false}));
    EXPECT_EQ(screen.cell(12, 26), (Cell{' ', 7, 1, false}));

    for (char c : std::string("abc"))
        field.applyKey(ch(c));
    // Drawing before the Backspace puts the c on the screen, so the second drawing has something
    // to erase. Without the blank after the text, the c would stay visible.
    field.draw(screen);
    field.applyKey(Backspace);
    field.draw(screen);
    // The row string counts from 0, so offset 24 is column 25, where the field begins.
    EXPECT_EQ(screen.rowCodes(12).substr(24, 3), "ab ");
    EXPECT_TRUE(coloursAre(screen, 12, 25, 26, 1, 7));
    // The blank falls on the removed character's cell.
    EXPECT_TRUE(coloursAre(screen, 12, 27, 27, 7, 1));
}

TEST(LineEditor, ATextThatDoesNotFitAfterTheOriginStartsOnTheNextRow)
{
    struct Case {
        int length;
        int textRow, textColumn, blankRow, blankColumn;
    };
    // From column 25 a row has 56 cells left. A text of 55 ends in column 79 and its blank takes
    // column 80; one of 56 fills the row and pushes the blank to the next. One of 57 doesn't fit,
    // so all of it moves to row 13, columns 1 to 57, with the blank in 58.
    for (Case c : {Case{55, 12, 25, 12, 80}, Case{56, 12, 25, 13, 1}, Case{57, 13, 1, 13, 58}}) {
        TextScreen screen;
        LineEditor field(12, 25);
        field.setText(std::string(std::size_t(c.length), 'n'));
        field.draw(screen);
        EXPECT_EQ(screen.cell(c.textRow, c.textColumn), (Cell{'n', 1, 7, false})) << c.length;
        EXPECT_EQ(screen.cell(c.blankRow, c.blankColumn), (Cell{' ', 7, 1, false})) << c.length;
        // For length 55 this also shows that writing in column 80 leaves the cursor on that row
        // until something more is written.
        EXPECT_EQ(screen.cursorRow(), c.blankRow) << c.length;
    }
}

TEST(LineEditor, AnAnswerEndingInColumn80ScrollsTheScreenForItsBlank)
{
    TextScreen screen;
    screen.locate(3, 1);
    screen.write("top line");
    LineEditor field(24, 14);
    // Starting in column 14, 67 characters end exactly in column 80 of row 24. The blank then
    // needs another row, so everything moves up by one: the text to row 23 and the top line from
    // row 3 to row 2.
    field.setText(std::string(67, 'a'));
    field.draw(screen);
    EXPECT_EQ(screen.rowCodes(2).substr(0, 8), "top line");
    EXPECT_EQ(screen.rowCodes(23), std::string(13, ' ') + std::string(67, 'a'));
    EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 7, 1, false}));
    EXPECT_EQ(screen.cursorColumn(), 2);
}

}  // namespace
}  // namespace tolvane
