/*
 * Tests the path from a problem source, a text a writer edits, to the records and topic counts
 * built from it, and the two parts below it: strict UTF-8 decoding and exact arithmetic for the
 * "check:" lines. Most tests take the text Sound, change one spot with replaced() and hand it to
 * checkProblemSource, which returns problems, topics and diagnostics together. Large tables pair
 * each changed text with the line and a fragment of the message it must cause. Two tests go a step
 * further, take the advice in a message and require that the mended text is sound.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/code_page.h"
#include "sources/answer_form.h"
#include "sources/bank_image.h"
#include "sources/expression.h"
#include "sources/source_checker.h"
#include "sources/utf8_text.h"
#include "support/source_texts.h"

namespace tolvane {
namespace {

using testing::joined;
using testing::replaced;
using testing::Sound;

// A sound problem of its own with a decimal answer, told apart by n.
std::string numbered(int n)
{
    // The number goes into the screen text and the check as well as the answer, because two
    // problems with the same screen text or the same check are refused. numbered(5) counts on from
    // 5, answers 6 and checks 5 + 1.
    std::string whole = std::to_string(n);
    return "problem\ntopic: counting\n|\n|   Count on from " + whole + " by one.\n"
           "|   Answer like 12.\nanswer: " + std::to_string(n + 1) + "\ncheck: " + whole + " + 1\n";
}

TEST(BankSourceTest, SoundProblemBecomesItsRecord)
{
    CheckedSource checked = checkProblemSource(Sound);
    ASSERT_TRUE(checked.sound()) << joined(checked.diagnostics);
    ASSERT_EQ(checked.problems.size(), 1u);
    const Problem& p = checked.problems[0];
    // Screen lines come out padded with blanks to 79 columns, and those the source does not give,
    // such as lines[3] here, are wholly blank.
    EXPECT_EQ(p.lines[0], std::string(79, ' '));
    std::string second = "  Priya buys a comic for $3.75 and a pencil for $1.40.";
    EXPECT_EQ(p.lines[1], second + std::string(79 - second.size(), ' '));
    EXPECT_EQ(p.lines[3], std::string(79, ' '));
    EXPECT_EQ(p.answer, "5.15");
    EXPECT_EQ(checked.topics, (std::map<std::string, int>{{"money", 1}}));
}

TEST(BankSourceTest, CommentsCarriageReturnsAndByteOrderMarkArePassedOver)
{
    // The comment stands between two screen lines on purpose: it does not part them, while an
    // empty line at that spot is a fault, as the case "screen lines split" shows. The byte order
    // mark is passed over at the very start of the text.
    std::string text = "\xEF\xBB\xBF# level 3\r\n\r\n" + replaced(Sound, "|\n|   Priya", "|\n# a note\n|   Priya");
    text = replaced(text, "answer: 5.15\n", "answer: 5.15\r\n");
    CheckedSource checked = checkProblemSource(text);
    EXPECT_TRUE(checked.sound()) << joined(checked.diagnostics);
    EXPECT_EQ(checked.problems.at(0).answer, "5.15");
}

TEST(BankSourceTest, CodePage437CharactersBecomeTheirCodes)
{
    std::string text = replaced(Sound, "|   Answer", "|   ┌─┐ ½ ° ÷ £ █ ░ ☺\n|   Answer");
    CheckedSource checked = checkProblemSource(text);
    ASSERT_TRUE(checked.sound()) << joined(checked.diagnostics);
    // Each character becomes one byte, however many it takes in UTF-8: two blanks of indent, three
    // box characters, and seven more characters with a blank before each make 2 + 3 + 14 = 19. The
    // new line sits between the Priya line and the Answer line, hence index 2.
    EXPECT_EQ(checked.problems[0].lines[2].substr(0, 19), "  \xDA\xC4\xBF \xAB \xF8 \xF6 \x9C \xDB \xB0 \x01");
}

struct Utf8Case {
    const char* name;
    std::string text;
    std::u32string chars;  // those before a malformed sequence
    // Counted from 1 in characters, not bytes; 0 means the whole text is well formed.
    int badColumn;
};

TEST(Utf8TextTest, DecodesStrictlyAndNamesTheColumnOfTheFirstFault)
{
    // The malformed rows sit just beyond a limit: E0 9F BF would be U+07FF in three bytes where
    // two are enough, ED A0 80 the surrogate U+D800, and F4 90 80 80 the value U+110000. In "cut
    // short by the end" the two bytes of é are one column, so the fault is at 2. The last row
    // splits its literal because a \x escape takes in every hex digit that follows, and 'a' is
    // one.
    const std::vector<Utf8Case> cases = {
        {"ASCII", "ab", U"ab", 0},
        {"each length at its bounds", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF", 0},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", U"\uD7FF\uE000", 0},
        {"overlong two bytes", "a\xC0\xAF", U"a", 2},
        {"overlong three bytes", "a\xE0\x9F\xBF", U"a", 2},
        {"overlong four bytes", "a\xF0\x8F\xBF\xBF", U"a", 2},
        {"surrogate", "ab\xED\xA0\x80", U"ab", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"", 1},
        {"lead past F4", "\xF5\x80\x80\x80", U"", 1},
        {"lone continuation", "a\x80", U"a", 2},
        {"cut short by the end", "\xC3\xA9\xE2\x82", U"\u00E9", 2},
        {"cut short by a character", "\xE2\x82" "a", U"", 1},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8Text text = decodeUtf8(c.text);
        EXPECT_EQ(text.chars, c.chars);
        EXPECT_EQ(text.badColumn, c.badColumn);
    }
}

struct FormatCase {
    const char* name;
    std::string text;
    int line;
    const char* fragment;
    std::size_t faults = 1;  // in all, counting those that follow from this one
};

TEST(BankSourceTest, EachFormatFaultIsReportedOnItsLine)
{
    std::string lines22 = "problem\ntopic: t\n|\n";
    for (int k = 2; k <= 22; ++k) lines22 += "|   line " + std::to_string(k) + "\n";
    lines22 += "answer: 7\ncheck: 7\n";
    std::string tooMany;
    // Each problem takes seven lines and an empty one, so number 176 starts at 175 x 8 + 1 = 1401,
    // the line its message must name.
    for (int n = 1; n <= 176; ++n) tooMany += numbered(n) + "\n";

    // Columns are those of the screen line, after "|" and one space: in "  Priya buys a comic" the
    // blank after "a" is column 15. Rows with two faults are those where one change breaks two
    // rules, as "chek:" is an unknown line and also leaves the check missing. Literals such as
    // "a\x01" "comic" are split because 'c' is a hex digit and would join the escape, and the row
    // with code 0 gives its length since the literal would otherwise end at the zero. Same checks
    // are compared as text without blanks, so 1.40 + 3.75 does not repeat 3.75 + 1.40.
    const std::vector<FormatCase> cases = {
        {"text before the first problem", "hello\n" + Sound, 1, "starts with a line \"problem\""},
        {"unknown line", replaced(Sound, "check:", "chek:"), 7, "not a line of a problem", 2},
        {"key not at the start", replaced(Sound, "answer:", " answer:"), 6, "not a line of a problem", 2},
        {"bar without a space", replaced(Sound, "|   Answer", "|Answer"), 5, "\"|\" alone, or \"|\", one space"},
        {"screen lines split", replaced(Sound, "|   Answer", "\n|   Answer"), 6, "stand together"},
        {"second answer", replaced(Sound, "check:", "answer: 5.15\ncheck:"), 7, "a second \"answer:\""},
        {"topic missing", replaced(Sound, "topic: money\n", ""), 1, "\"topic:\" is missing"},
        {"topic empty", replaced(Sound, "topic: money", "topic:   "), 2, "topic is empty"},
        {"no screen lines", "problem\ntopic: t\nanswer: 7\ncheck: 7\n", 1, "no screen lines"},
        {"22 screen lines", lines22, 24, "at most 21 screen lines"},
        {"80 columns", replaced(Sound, "|   Answer in dollars", "| " + std::string(80, '-') + "\n|   Answer in dollars"),
         5, "80 columns wide, at most 79"},
        {"line 1 not blank", replaced(Sound, "|\n|   Priya", "| Hello\n|   Priya"), 3, "first screen line must be empty"},
        {"tab", replaced(Sound, "a comic", "a\tcomic"), 4, "a tab at column 15"},
        {"outside code page 437", replaced(Sound, "$3.75", "€3.75"), 4,
         "'€' (U+20AC) at column 26 is not in code page 437: write \"EUR\" instead"},
        {"outside code page 437, no spelling known", replaced(Sound, "a comic", "a ✓ comic"), 4,
         "'✓' (U+2713) at column 16 is not in code page 437: write it in other words"},
        {"code 0", replaced(Sound, "a comic", std::string("a\0comic", 7)), 4, "U+0000 at column 15 shows as a blank"},
        {"no-break space", replaced(Sound, "a comic", "a\u00A0comic"), 4, "U+00A0 at column 15 shows as a blank"},
        {"raw control character", replaced(Sound, "a comic", "a\x01" "comic"), 4, "write its glyph '☺' instead"},
        {"malformed UTF-8", replaced(Sound, "a comic", "a\xC3" "comic"), 4, "not valid UTF-8 at column 15"},
        {"empty screen text", "problem\ntopic: t\n|\n|\nanswer: 7\ncheck: 7\n", 1, "screen text is empty"},
        {"answer missing", replaced(Sound, "answer: 5.15\n", ""), 1, "\"answer:\" is missing"},
        {"answer empty", replaced(Sound, "answer: 5.15", "answer:"), 6, "answer is empty"},
        {"answer too long", replaced(Sound, "answer: 5.15", "answer: " + std::string(21, 'A')), 6,
         "21 characters, at most 20"},
        {"answer with a blank", replaced(Sound, "answer: 5.15", "answer: 5 15"), 6, "holds a blank"},
        {"answer with a small letter", replaced(Sound, "answer: 5.15\ncheck: 3.75 + 1.40", "answer: Ab\nreason: r"), 6,
         "small letter 'b': the game compares in capitals, so write AB"},
        {"answer with small letters and a blank", replaced(Sound, "answer: 5.15\ncheck: 3.75 + 1.40", "answer: Ab c\nreason: r"),
         6, "so write it in capitals", 2},
        {"answer with a unit", replaced(Sound, "answer: 5.15", "answer: 5.15 dollars"), 6,
         "a number with words after it: write just the number (answer: 5.15)"},
        {"long whole answer without its form", replaced(Sound, "answer: 5.15\ncheck: 3.75 + 1.40", "answer: 3834\ncheck: 2456 + 1378"),
         6, "the answer 3834 has 4 digits, which a child may type as 3,834: the text must say how to write it"},
        {"answer not typeable", replaced(Sound, "answer: 5.15\ncheck: 3.75 + 1.40", "answer: ½\nreason: r"), 6,
         "'½' (U+00BD), which cannot be typed"},
        {"check missing", replaced(Sound, "check: 3.75 + 1.40\n", ""), 1, "\"check:\" is missing"},
        {"check and reason", replaced(Sound, "check: 3.75 + 1.40", "check: 3.75 + 1.40\nreason: r"), 8,
         "both \"check:\" and \"reason:\""},
        {"reason for a number", replaced(Sound, "check: 3.75 + 1.40", "reason: adding"), 7,
         "is a decimal with 2 places: prove it with \"check:\""},
        {"check for a word", replaced(Sound, "answer: 5.15", "answer: B"), 7, "takes \"reason:\" instead of \"check:\""},
        {"reason empty", replaced(Sound, "answer: 5.15\ncheck: 3.75 + 1.40", "answer: B\nreason:"), 7, "reason is empty"},
        {"check nested too deep", replaced(Sound, "3.75 + 1.40", std::string(300000, '(') + "5.15" + std::string(300000, ')')),
         7, "check: the check nests ( and - more than 100 deep at column 101"},
        {"check does not parse", replaced(Sound, "3.75 + 1.40", "(3.75 + 1.40"), 7, "check: the check ends where ) is expected"},
        {"check gives another value", replaced(Sound, "3.75 + 1.40", "3.75 + 1.50"), 7, "gives 5.25, but the answer is 5.15"},
        {"no example", replaced(Sound, ", like 4.50.", "."), 6, "must show one as an example after \"like \""},
        {"example with other places", replaced(Sound, "like 4.50", "like 4.5"), 6, "\"like 4.5\" is a decimal with 1 place"},
        {"example is the answer", replaced(Sound, "like 4.50", "like 5.15"), 6, "is the answer itself"},
        {"same text", Sound + "\n" + replaced(Sound, "3.75 + 1.40", "1.40 + 3.75"), 9, "same screen text as the problem at line 1"},
        {"same check", Sound + "\n" + replaced(Sound, "Priya", "Jun"), 15, "same check as the problem at line 7"},
        {"same check but for blanks", Sound + "\n" + replaced(replaced(Sound, "Priya", "Jun"), "3.75 + 1.40", " 3.75+1.40"),
         15, "same check"},
        {"176 problems", tooMany, 175 * 8 + 1, "at most 175 problems: this is problem 176; take one out to add one"},
        {"no problem", "# nothing yet\n", 0, "holds no problem"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedSource checked = checkProblemSource(c.text);
        // The exact number matters as much as the message: one slip by the writer must not bring a
        // trail of further complaints beyond those the row allows for.
        EXPECT_EQ(checked.diagnostics.size(), c.faults) << joined(checked.diagnostics);
        bool found = false;
        for (const Diagnostic& d : checked.diagnostics)
            found = found || (d.line == c.line && d.message.find(c.fragment) != std::string::npos);
        EXPECT_TRUE(found) << joined(checked.diagnostics);
    }
}

TEST(BankSourceTest, EveryActingCodeIsRefusedInAScreenLine)
{
    // The glyph is put into the source, not the raw control character, so the refusal has to come
    // from the code the glyph maps to. Other low codes may stand in a line, as ☺, code 1, does in
    // the code page test.
    for (int code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) {
        SCOPED_TRACE(code);
        std::string glyph = encodeUtf8(glyphOf(std::uint8_t(code)));
        CheckedSource checked = checkProblemSource(replaced(Sound, "a comic", "a" + glyph + "comic"));
        ASSERT_EQ(checked.diagnostics.size(), 1u) << joined(checked.diagnostics);
        EXPECT_EQ(checked.diagnostics[0].line, 4);
        EXPECT_NE(checked.diagnostics[0].message.find("is code " + std::to_string(code) + ", which the screen does not show"),
                  std::string::npos)
            << checked.diagnostics[0].message;
    }
}

// The fix a message suggests, taken from its first suggestion: a quoted text to write
// instead, leaving the character out, or a blank.
std::optional<std::string> suggestedFix(const std::string& message)
{
    std::optional<std::string> fix;
    std::size_t earliest = std::string::npos;
    // Keeps the suggestion that stands first in the message, whatever the order of the searches
    // below. A search that finds nothing passes npos, which is never less than earliest, so it
    // changes nothing.
    auto consider = [&](std::size_t at, std::string text) {
        if (at < earliest) {
            earliest = at;
            fix = std::move(text);
        }
    };
    for (std::string opening : {"write '", "write \"", "write its glyph '"}) {
        const char quote = opening.back();
        // Goes on past an opening whose quoted text is not followed by " instead", since that is
        // not a replacement for the character. For a message that ends in write "EUR" instead, the
        // fix is EUR.
        for (std::size_t at = message.find(opening); at != std::string::npos; at = message.find(opening, at + 1)) {
            const std::size_t from = at + opening.size();
            const std::size_t to = message.find(quote, from);
            if (to != std::string::npos && message.compare(to + 1, 8, " instead") == 0) {
                consider(at, message.substr(from, to - from));
                break;
            }
        }
    }
    // An empty fix is still a fix: the character is dropped. That differs from no value, which
    // means the message names nothing to try.
    consider(message.find("leave it out"), "");
    consider(message.find("write a blank"), " ");
    consider(message.find("write blanks instead"), " ");
    return fix;
}

// A character a screen line cannot hold is refused with a way to write it where one
// is known, and that way must build.
TEST(BankSourceTest, EverySpellingACharacterMessageSuggestsBuilds)
{
    int suggested = 0;
    // The characters past U+27FF that code page 437 lacks have no spelling but U+FEFF.
    for (char32_t c = 0; c < 0x2800 || c == 0xFEFF; c = c == 0x27FF ? 0xFEFF : c + 1) {
        // A line feed would end the screen line and leave the rest as an unknown line. The range
        // stops below the surrogates, so each value can be encoded; after U+27FF the loop jumps to
        // U+FEFF and ends with it.
        if (c == '\n') continue;
        std::string character = encodeUtf8(c);
        CheckedSource checked = checkProblemSource(replaced(Sound, "a comic", "a" + character + "comic"));
        // Characters that a screen line can hold have no message to test.
        if (checked.sound()) continue;
        ASSERT_EQ(checked.diagnostics.size(), 1u) << joined(checked.diagnostics);
        const std::string& message = checked.diagnostics[0].message;
        bool advises = message.find(" instead") != std::string::npos || message.find("leave it out") != std::string::npos;
        std::optional<std::string> fix = suggestedFix(message);
        if (!advises || !fix) continue;
        // The fix goes where the character stood. The line has 54 columns, which leaves 25 for a
        // longer spelling before the limit of 79, so a failure here points at the spelling and not
        // at the width.
        CheckedSource mended = checkProblemSource(replaced(Sound, "a comic", "a" + *fix + "comic"));
        EXPECT_TRUE(mended.sound()) << message << "\n" << joined(mended.diagnostics);
        ++suggested;
    }
    // Keeps the test from passing on nothing: if the messages were reworded so that suggestedFix
    // no longer recognised them, each character would be skipped and the loop would check no fix
    // at all.
    EXPECT_GT(suggested, 200);
}

struct SuggestionCase {
    const char* name;
    std::string text;
    const char* advice;  // a fragment of a message
    // Written out by hand in each row, so a change to the advice in a message needs a matching
    // change here.
    std::string mended;  // the text with the advice taken
};

// What the other messages tell a writer to write must build as well.
TEST(BankSourceTest, EveryFixAMessageSuggestsBuilds)
{
    // Builds a short problem whose screen text asks only "How many?". The lines argument holds
    // whole source lines, each with its "|" and line end, or is empty.
    auto problem = [](const std::string& lines, const std::string& answer, const std::string& proof) {
        return "problem\ntopic: t\n|\n|   How many?\n" + lines + "answer: " + answer + "\n" + proof + "\n";
    };
    // Two blanks, 73 dashes and "€5." make 78 columns, which fits. Writing EUR for € adds two and
    // gives 80, one too many, so the message must also ask for a shorter line; the mended row has
    // 70 dashes and 77 columns.
    std::string line78 = "|   " + std::string(73, '-') + "€5.\n";
    // Some rows need two pieces of advice at once. The time 4:75 is 4 x 60 + 75 = 315 minutes,
    // which is 5:15, but the text already gives 5:15 as its example, and an example must not be
    // the answer. The suggested example likewise gives way to the answer: it is "like 4.50" for
    // 1.50, but "like 2.50" when the answer is 4.50.
    const std::vector<SuggestionCase> cases = {
        {"small letters", problem("", "Ab", "reason: r"), "so write AB", problem("", "AB", "reason: r")},
        {"a unit after the number", problem("", "27 children", "check: 27"), "write just the number (answer: 27)",
         problem("", "27", "check: 27")},
        {"a unit and a reason", problem("", "27 children", "reason: r"), "prove it with \"check:\" instead of \"reason:\"",
         problem("", "27", "check: 27")},
        {"a unit and no example", problem("", "1.50 euros", "check: 1.5"), "such as \"like 4.50\"",
         problem("|   Answer like 4.50.\n", "1.50", "check: 1.5")},
        {"a leading zero", problem("", "05", "check: 5"), "write 5", problem("", "5", "check: 5")},
        {"a time with the example's value", problem("|   Write the time like 5:15.\n", "4:75", "check: 315"),
         "write 5:15, and choose another example than \"like 5:15\"",
         problem("|   Write the time like 4:10.\n", "5:15", "check: 315")},
        {"a decimal without its example", problem("", "4.50", "check: 4.5"), "such as \"like 2.50\"",
         problem("|   Answer like 2.50.\n", "4.50", "check: 4.5")},
        {"a time without its example", problem("", "3:05", "check: 185"), "such as \"like 4:10\"",
         problem("|   Answer like 4:10.\n", "3:05", "check: 185")},
        {"a long whole number", problem("", "3834", "check: 3834"), "such as \"Type the number without commas or spaces.\"",
         problem("|   Type the number without commas or spaces.\n", "3834", "check: 3834")},
        {"a spelling that widens the line", problem(line78, "5", "check: 5"),
         "write \"EUR\" instead, and shorten the line, which is then 80 columns wide",
         problem("|   " + std::string(70, '-') + "EUR5.\n", "5", "check: 5")},
        {"a capital X in a check", problem("", "12", "check: 3 X 4"), "multiply with x", problem("", "12", "check: 3 x 4")},
        {"a time in a check", problem("|   Write the time like 3:05.\n", "4:15", "check: 4:15"),
         "(write a time in minutes: 4 x 60 + 15)", problem("|   Write the time like 3:05.\n", "4:15", "check: 4 x 60 + 15")},
        {"a division sign in a check", problem("", "3", "check: 12 ÷ 4"), "divide with /", problem("", "3", "check: 12 / 4")},
    };
    for (const SuggestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedSource checked = checkProblemSource(c.text);
        bool found = false;
        // Other messages may stand beside the one looked for, because a row may break more than
        // one rule.
        for (const Diagnostic& d : checked.diagnostics) found = found || d.message.find(c.advice) != std::string::npos;
        EXPECT_TRUE(found) << joined(checked.diagnostics);
        // The mended text must have no fault left, so advice that cures one fault and causes
        // another fails here.
        CheckedSource mended = checkProblemSource(c.mended);
        EXPECT_TRUE(mended.sound()) << joined(mended.diagnostics);
    }
}

TEST(BankSourceTest, SummaryCountsProblemsPerTopic)
{
    // Sound has the topic "money" and each numbered problem "counting", so the counts must differ
    // by topic and add up to the three problems.
    std::string text = Sound + "\n" + numbered(1) + "\n" + numbered(2);
    CheckedSource checked = checkProblemSource(text);
    ASSERT_TRUE(checked.sound()) << joined(checked.diagnostics);
    EXPECT_EQ(checked.problems.size(), 3u);
    EXPECT_EQ(checked.topics, (std::map<std::string, int>{{"counting", 2}, {"money", 1}}));
}

struct FormCase {
    std::string answer;
    std::string proof;  // "check: ..." or "reason: ..."
    std::string line;   // a screen line with the example, if any
    const char* fault;  // a fragment of the one fault, or empty for a sound problem
};

TEST(BankSourceTest, AnswerFormsAndTheirChecks)
{
    // The form of the answer decides how its check is judged. The value must fit that form exactly
    // and is never rounded: 41 / 8 is 5.125, so 5.13 is refused. Fractions stand in lowest terms,
    // and minutes in a time stay below 60. What has no number form, such as 1,500 or .5, counts as
    // a word and takes a reason. Decimals, fractions and times need an example of the same form
    // after "like", in capitals or small letters and even across a line break, but "unlike" does
    // not count.
    const std::vector<FormCase> cases = {
        {"623", "check: 600 + 23", "", ""},
        {"-12", "check: 3 - 15", "", ""},
        {"05", "check: 5", "", "not written as the game expects: write 5"},
        {"-0", "check: 0", "", "write 0"},
        {"12", "check: 25 / 2", "", "gives 12.5, which is not a whole number"},
        {"5.15", "check: 3.75 + 1.40", "Answer like 4.50.", ""},
        {"5.10", "check: 5.1", "Answer like 4.50.", ""},
        {"5.1", "check: 5.10", "Answer like 4.5.", ""},
        {"0.5", "check: 1 / 2", "Answer like 0.2.", ""},
        {"-0.5", "check: 0 - 1/2", "Answer like 0.2.", ""},
        {"5.125", "check: 41 / 8", "Answer like 1.250.", ""},
        {"5.13", "check: 41 / 8", "Answer like 1.25.", "gives 5.125, which is not a decimal with 2 places"},
        {"0.33", "check: 1 / 3", "Answer like 1.25.", "gives 1/3, which is not a decimal with 2 places"},
        {"3.50", "check: 3.5", "Answer like\n|   4.25 (like that).", ""},
        {"3.50", "check: 3.5", "LIKE 4.25", ""},
        {"3.50", "check: 3.5", "Answer like $4.25.", "\"like $4.25\" is not a number"},
        {"3.50", "check: 3.5", "Answer unlike 4.25.", "must show one as an example"},
        {"3/4", "check: 6 / 8", "Write the fraction like 1/2.", ""},
        {"7/2", "check: 3.5", "Write the fraction like 1/2.", ""},
        {"-3/4", "check: 0 - 3/4", "Write the fraction like 1/2.", ""},
        {"6/8", "check: 3 / 4", "Write the fraction like 1/2.", "write 3/4"},
        {"8/2", "check: 4", "Write the fraction like 1/2.", "gives 4, which is not a fraction"},
        {"3/4", "check: 3 / 4", "Write the fraction.", "a fraction: the text must show one as an example"},
        {"3/4", "check: 3 / 4", "Write it like 0.5.", "\"like 0.5\" is a decimal with 1 place"},
        {"4:15", "check: 4 x 60 + 15", "Write the time like 3:05.", ""},
        {"0:45", "check: 45", "Write the time like 3:05.", ""},
        {"11:05", "check: 665", "Write the time like 3:05.", ""},
        {"4:75", "check: 315", "Write the time like 3:05.", "write 5:15"},
        {"4:15", "check: 255.5", "Write the time like 3:05.", "gives 255.5, which is not a time"},
        {"0:30", "check: 0 - 30", "Write the time like 3:05.", "gives -30, which is not a time"},
        {"4:15", "check: 255", "Write the time like 3 o'clock.", "a time: the text must show one"},
        {"B", "reason: the second letter", "", ""},
        {"TRIANGLE", "reason: three sides", "", ""},
        {"1,500", "check: 1500", "", "takes \"reason:\" instead of \"check:\""},
        {".5", "check: 0.5", "", "takes \"reason:\""},
        {"+5", "reason: with a sign", "", ""},
        {"999", "check: 999", "", ""},
        {"3834", "check: 2456 + 1378", "", "has 4 digits, which a child may type as 3,834"},
        {"-12500", "check: 0 - 12500", "", "has 5 digits, which a child may type as -12,500"},
        {"3834", "check: 2456 + 1378", "Type the number without commas.", ""},
        {"-12500", "check: 0 - 12500", "Type it WITHOUT\n|   commas or spaces.", ""},
        {"3834", "check: 2456 + 1378", "Write it like 1250.", ""},
        {"3834", "check: 2456 + 1378", "Write it like 3834.", "\"like 3834\" is the answer itself"},
        {"3834", "check: 2456 + 1378", "Write it like 12.", "has 4 digits"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.answer + " / " + c.proof + " / " + c.line);
        // Only the first screen line gets its "|   " here; a row whose example runs over two lines
        // carries the second "|" in its own text.
        std::string text = "problem\ntopic: t\n|\n|   How much?\n" + (c.line.empty() ? "" : "|   " + c.line + "\n") +
                           "answer: " + c.answer + "\n" + c.proof + "\n";
        CheckedSource checked = checkProblemSource(text);
        if (*c.fault == '\0') {
            EXPECT_TRUE(checked.sound()) << joined(checked.diagnostics);
            continue;
        }
        // Asserted before the first message is read, as an empty list has none; the failure ends
        // the test, so later rows are not run.
        ASSERT_EQ(checked.diagnostics.size(), 1u) << joined(checked.diagnostics);
        EXPECT_NE(checked.diagnostics[0].message.find(c.fault), std::string::npos) << checked.diagnostics[0].message;
    }
}

// The expected value is a fraction in lowest terms with its sign in the numerator: 3.75 + 1.40 is
// 515/100 and must come back as 103/20. Rows with an error leave both numbers at 0, and they are
// not compared.
struct ExpressionCase {
    std::string text;
    std::int64_t numerator;
    std::int64_t denominator;
    const char* error;  // a fragment of the error, or empty for a value
};

TEST(ExpressionTest, ValuesAndErrors)
{
    // Overflow is judged at each step, not on the result: 4294967296 x 4294967296 is 2 to the 64th
    // and fails, though the divisions after it would bring the value back to 1. 3037000500 is the
    // smallest whole number whose square passes INT64_MAX. INT64_MIN can be reached by subtraction
    // but not negated. Parentheses and minus signs share one depth limit, so 50 of each pass and
    // one "(" with 100 minus signs does not. Columns for overflow and division by zero point at
    // the operator: in 1 / 0 it is column 3.
    const std::vector<ExpressionCase> cases = {
        {"2 + 3 x 4", 14, 1, ""},
        {"(2 + 3) x 4", 20, 1, ""},
        {"2 * 3 - 4 / 2", 4, 1, ""},
        {"10 - 4 - 3", 3, 1, ""},
        {"12 / 4 / 3", 1, 1, ""},
        {"2x3x4", 24, 1, ""},
        {"-3 + 5", 2, 1, ""},
        {"2 x -3", -6, 1, ""},
        {"-(2 - 5)", 3, 1, ""},
        {"2 - -3", 5, 1, ""},
        {"--4", 4, 1, ""},
        {"-2 x -2", 4, 1, ""},
        {"1/3 + 1/6", 1, 2, ""},
        {"1 / 3 x 3", 1, 1, ""},
        {"0.1 + 0.2", 3, 10, ""},
        {"3.75 + 1.40", 103, 20, ""},
        {"007", 7, 1, ""},
        {"0 / 5", 0, 1, ""},
        {"9223372036854775807", INT64_MAX, 1, ""},
        {"-9223372036854775807 - 1", INT64_MIN, 1, ""},
        {"4294967296 x 4294967296 / 4294967296 / 4294967296", 0, 0, "overflows"},
        {"9223372036854775807 / 9223372036854775807", 1, 1, ""},
        {"9223372036854775807 + 1", 0, 0, "the arithmetic overflows 64-bit numbers at column 21"},
        {"3037000500 x 3037000500", 0, 0, "overflows"},
        {"-(-9223372036854775807 - 1)", 0, 0, "overflows"},
        {std::string(100, '(') + "7" + std::string(100, ')'), 7, 1, ""},
        {std::string(50, '-') + std::string(50, '(') + "7" + std::string(50, ')'), 7, 1, ""},
        {std::string(101, '(') + "7" + std::string(101, ')'), 0, 0, "nests ( and - more than 100 deep at column 101"},
        {std::string(101, '-') + "7", 0, 0, "more than 100 deep"},
        {"(" + std::string(100, '-') + "7)", 0, 0, "more than 100 deep"},
        {"1 / 9223372036854775807 / 2", 0, 0, "overflows"},
        {"9223372036854775808", 0, 0, "the number 9223372036854775808 is too large"},
        {"0.0000000000000000001", 0, 0, "too large"},
        {"1 / 0", 0, 0, "division by zero at column 3"},
        {"5 / (3 - 3)", 0, 0, "division by zero"},
        {"1 / 0.00", 0, 0, "division by zero"},
        {"", 0, 0, "the check is empty"},
        {"   ", 0, 0, "the check is empty"},
        {"2 +", 0, 0, "ends where a number or ( is expected"},
        {"(2 + 3", 0, 0, "ends where ) is expected"},
        {"(2 + 3]", 0, 0, ") is expected at column 7"},
        {"2 3", 0, 0, "unexpected '3' at column 3"},
        {"2(3)", 0, 0, "write x before a parenthesis"},
        {"3 X 4", 0, 0, "multiply with x or *"},
        {"3 × 4", 0, 0, "multiply with x or *"},
        {"3 ÷ 4", 0, 0, "divide with /"},
        {"12 : 4", 0, 0, "divide with /"},
        {"(11:05)", 0, 0, ") is expected, not ':' (write a time in minutes: 11 x 60 + 5) at column 4"},
        {"1,000", 0, 0, "without commas"},
        {".5", 0, 0, "0.5, not .5"},
        {"3.", 0, 0, "a digit is expected after the decimal point"},
        {"+3", 0, 0, "a number or ( is expected, not '+'"},
        {"2 ^ 3", 0, 0, "unexpected '^'"},
    };
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionResult result = evaluateExpression(c.text);
        // Value and error exclude each other: a row with an error fragment must yield no value,
        // not a partial one.
        if (*c.error == '\0') {
            ASSERT_TRUE(result.value) << result.error;
            EXPECT_EQ(result.value->numerator(), c.numerator);
            EXPECT_EQ(result.value->denominator(), c.denominator);
        } else {
            EXPECT_FALSE(result.value);
            EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        }
    }
}

TEST(ExpressionTest, ValueTextIsExact)
{
    // The text is a decimal when the value has one that ends, however long, and otherwise a
    // fraction. 1 / 1024 ends after ten places because 1024 is a power of 2, while no decimal for
    // 1 / 3 ends. Messages such as "gives 1/3" can thus show the value without rounding it.
    EXPECT_EQ(evaluateExpression("41 / 8").value->text(), "5.125");
    EXPECT_EQ(evaluateExpression("0 - 1 / 3").value->text(), "-1/3");
    EXPECT_EQ(evaluateExpression("1 / 1024").value->text(), "0.0009765625");
    EXPECT_EQ(evaluateExpression("0 - 7").value->text(), "-7");
}
}  // namespace
}  // namespace tolvane
