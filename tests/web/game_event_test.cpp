/*
 * Checks the two steps that turn the game's output into events. EventLines gathers reads of any
 * size and hands out the finished lines, and parseGameEvent turns one line into an event or into
 * nothing. The parsing cases compare a written-out form of the event, so a wrong field shows in
 * the failure message. The splitting cases feed one EventLines object several reads in a row,
 * because an unfinished or overlong line has to be remembered between them.
 */
#include "web/protocol/game_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// An event written out field by field, so that one comparison shows every field.
std::string described(const std::optional<GameEvent>& event)
{
    if (!event) return "none";
    // std::visit needs an overload for each kind of event, so a new kind will not compile until it
    // is described here.
    struct Describe {
        std::string operator()(const WaitEvent& e) const { return "wait " + e.kind + " f1=" + e.f1; }
        std::string operator()(const ChoiceEvent& e) const { return "choice [" + e.key + "] [" + e.label + "]"; }
        std::string operator()(const SignInEvent& e) const
        {
            return std::string("signin ") + e.level + " " + std::to_string(e.score) + " [" + e.name + "]";
        }
        std::string operator()(const ProblemEvent& e) const { return "problem " + std::to_string(e.number); }
        std::string operator()(const TryEvent& e) const
        {
            // Indexed by the number of the outcome, so the order must be that of the enum:
            // "timeout" has to be the fourth.
            const char* outcomes[] = {"right", "wrong", "skipped", "timeout"};
            return "try " + std::to_string(e.number) + " " + outcomes[int(e.outcome)] + " " + std::to_string(e.points);
        }
        std::string operator()(const RankEvent& e) const { return "rank " + std::to_string(e.rank); }
        std::string operator()(const ResetEvent& e) const { return std::string("reset ") + e.level; }
        std::string operator()(const EndEvent&) const { return "end"; }
    };
    return std::visit(Describe{}, *event);
}

struct LineCase {
    const char* name;
    std::string line;
    // The event as described() writes it, with brackets so that blanks at the ends of a name can
    // be seen; "none" for a refused line.
    std::string want;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class EventLineParsing : public testing::TestWithParam<LineCase> {};

TEST_P(EventLineParsing, TakesOnlyTheGrammarsLines)
{
    EXPECT_EQ(described(parseGameEvent(GetParam().line)), GetParam().want);
}

// Fills the line to exactly 255 bytes: the fields before the name take 11, which leaves 244 for
// the name. One byte more is refused.
const std::string LongName(255 - std::string("signin 3 0 ").size(), 'n');

// A wait may carry a field the parser does not know, as soon=1 shows, but a doubled blank, an
// empty f1 or a control character refuses the line. A name runs to the end of the line, blanks
// included, and may be empty if the blank before it is there. In names, control characters are
// dropped and each malformed byte becomes U+FFFD: \xff gives one, the surrogate \xed\xa0\x80 gives
// three, and \xc2\x9b, a control character in two bytes, gives none. Problems and tries count from
// 1, while rank 0 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Lines, EventLineParsing,
    testing::Values(
        LineCase{"wait_key", "wait key", "wait key f1="},
        LineCase{"wait_with_f1", "wait answer f1=skip", "wait answer f1=skip"},
        LineCase{"wait_hall_reset", "wait hall f1=reset", "wait hall f1=reset"},
        LineCase{"wait_of_a_later_kind_with_a_later_field", "wait clock soon=1 f1=stop", "wait clock f1=stop"},
        LineCase{"wait_without_kind", "wait", "none"},
        LineCase{"wait_with_empty_kind", "wait ", "none"},
        LineCase{"wait_kind_in_capitals", "wait Key", "none"},
        LineCase{"wait_with_two_blanks", "wait key  f1=skip", "none"},
        LineCase{"wait_with_empty_f1", "wait key f1=", "none"},
        LineCase{"wait_with_control_in_a_field", "wait key x\x1b", "none"},
        LineCase{"choice", "choice 1 Level 3 - 4", "choice [1] [Level 3 - 4]"},
        LineCase{"choice_key_of_two", "choice 12 Level", "none"},
        LineCase{"choice_key_not_plain", "choice \x1b Level", "none"},
        LineCase{"choice_without_label", "choice 1 ", "none"},
        LineCase{"choice_label_only_controls", "choice 1 \x07\x08", "none"},
        LineCase{"signin", "signin 3 0 Zo\xc3\xab", "signin 3 0 [Zo\xc3\xab]"},
        LineCase{"signin_name_with_blanks", "signin 5 1250 Ann Lee ", "signin 5 1250 [Ann Lee ]"},
        LineCase{"signin_name_one_blank", "signin 3 0  ", "signin 3 0 [ ]"},
        LineCase{"signin_level_unknown", "signin ? 0 x", "signin ? 0 [x]"},
        LineCase{"signin_name_empty", "signin 3 0 ", "signin 3 0 []"},
        LineCase{"signin_without_name_field", "signin 3 0", "none"},
        LineCase{"signin_negative_score", "signin 3 -5 x", "none"},
        LineCase{"signin_level_of_two", "signin 33 0 x", "none"},
        LineCase{"signin_name_malformed_and_controls", "signin 3 0 a\xff\x1b[31mb\xc2\x9b\x7f" "c\xed\xa0\x80",
                 "signin 3 0 [a\xef\xbf\xbd[31mbc\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd]"},
        LineCase{"signin_name_cut_mid_character", "signin 3 0 Zo\xc3", "signin 3 0 [Zo\xef\xbf\xbd]"},
        LineCase{"signin_longest", "signin 3 0 " + LongName, "signin 3 0 [" + LongName + "]"},
        LineCase{"signin_one_past_longest", "signin 3 0 " + LongName + "n", "none"},
        LineCase{"problem", "problem 12", "problem 12"},
        LineCase{"problem_zero", "problem 0", "none"},
        LineCase{"problem_ten_digits", "problem 1234567890", "none"},
        LineCase{"problem_signed", "problem +1", "none"},
        LineCase{"try_right", "try 2 right 450", "try 2 right 450"},
        LineCase{"try_skipped", "try 1 skipped 0", "try 1 skipped 0"},
        LineCase{"try_timeout", "try 3 timeout 0", "try 3 timeout 0"},
        LineCase{"try_zero", "try 0 right 500", "none"},
        LineCase{"try_unknown_outcome", "try 1 lucky 0", "none"},
        LineCase{"try_without_points", "try 1 right", "none"},
        LineCase{"try_with_more", "try 1 right 500 5", "none"},
        LineCase{"rank_none", "rank 0", "rank 0"},
        LineCase{"rank_ten", "rank 10", "rank 10"},
        LineCase{"rank_negative", "rank -1", "none"},
        LineCase{"reset", "reset 5", "reset 5"},
        LineCase{"reset_of_two", "reset 35", "none"},
        LineCase{"end", "end", "end"},
        LineCase{"end_with_blank", "end ", "none"},
        LineCase{"unknown", "hello world", "none"},
        LineCase{"empty", "", "none"}));

struct SplitCase {
    const char* name;
    // Each string is what one read delivered, which may end in the middle of a line or hold
    // several.
    std::vector<std::string> reads;
    std::vector<std::string> want;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class EventLineSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(EventLineSplitting, CutsLinesHoweverTheReadsFall)
{
    // One object for the whole case: "wa" from the first read must still be there when "it key"
    // arrives.
    EventLines lines;
    std::vector<std::string> got;
    for (const std::string& read : GetParam().reads)
        for (std::string& line : lines.take(read)) got.push_back(std::move(line));
    EXPECT_EQ(got, GetParam().want);
}

// MaxLine counts the newline, so this is the longest text a line can have. One more character and
// the line is dropped whole, not cut.
const std::string Longest(EventLines::MaxLine - 1, 'a');

// An overlong line is skipped up to its newline however many reads that takes: after 300 and then
// 5000 bytes without one, the next read's newline ends it and "end" comes through. Empty lines are
// left out, and an unfinished line is held back rather than handed out.
INSTANTIATE_TEST_SUITE_P(
    Reads, EventLineSplitting,
    testing::Values(
        SplitCase{"one_line", {"wait key\n"}, {"wait key"}},
        SplitCase{"lines_across_reads", {"wa", "it key\nwait na", "me\n"}, {"wait key", "wait name"}},
        SplitCase{"empty_lines_left_out", {"\n\nend\n\n"}, {"end"}},
        SplitCase{"unfinished_line_waits", {"wait key\nwait"}, {"wait key"}},
        SplitCase{"longest_line", {Longest + "\nend\n"}, {Longest, "end"}},
        SplitCase{"one_past_longest_dropped", {Longest + "a\nend\n"}, {"end"}},
        SplitCase{"longest_across_reads", {Longest.substr(0, 100), Longest.substr(100), "\n"}, {Longest}},
        SplitCase{"overlong_across_reads", {std::string(200, 'a'), std::string(100, 'a'), "aa\nend\n"}, {"end"}},
        SplitCase{"overlong_without_end_for_long", {std::string(300, 'a'), std::string(5000, 'b'), "\nend\n"}, {"end"}},
        SplitCase{"unfinished_then_overlong", {std::string(250, 'a'), std::string(10, 'a')}, {}}));

}  // namespace
}  // namespace tolvane
