/*
 * Checks the status kept for one game as its event lines arrive. Each case parses its lines,
 * applies them in order to a fresh GameStatus and then looks at what the player is doing, who it
 * is, the counts and the text sent to the page. Longer cases are built on shared beginnings, so
 * one turn is followed from the title to the Hall of Fame. The tests after them cover what apply
 * returns and an empty pad.
 */
#include "web/protocol/game_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// The game's lines up to some point of a turn, and where the status then stands.
struct StatusCase {
    // The rows fill these fields by position, so their order must not change without the rows.
    const char* name;
    std::vector<std::string> lines;
    std::string doing;
    std::string player;  // "name level" once signed in, else empty
    // Tries belong to the current problem and start again at 0 with the next one.
    std::uint32_t problem, tries;
    // Summed over the turn: 450 and 500 give 950. The score in a signin line is not added, so a
    // player who signs in with 2400 still starts at 0.
    std::uint64_t points;
    // Holds the last wait, then its choices or, for an answer, the pad. It is empty before the
    // first wait and after the end.
    std::string state;  // the page's STATE, with the class's pad ".-/:"
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class GameStatusSteps : public testing::TestWithParam<StatusCase> {};

TEST_P(GameStatusSteps, FollowsTheGamesLines)
{
    const StatusCase& c = GetParam();
    GameStatus status;
    for (const std::string& line : c.lines) {
        const auto event = parseGameEvent(line);
        // Stops at a line the parser refuses, since an empty optional must not be dereferenced
        // below.
        ASSERT_TRUE(event) << line;
        status.apply(*event);
    }
    EXPECT_EQ(status.doing(), c.doing);
    EXPECT_EQ(status.signedIn ? status.name + " " + status.level : "", c.player);
    EXPECT_EQ(status.problem, c.problem);
    EXPECT_EQ(status.tries, c.tries);
    EXPECT_EQ(status.points, c.points);
    EXPECT_EQ(status.stateText(".-/:"), c.state);
}

const std::vector<std::string> ToLevel = {"wait key", "wait name", "choice 1 Level 3 - 4", "choice 2 Level 5 - 6",
                                          "wait level"};
// Takes the first list by value, so the shared beginnings stay as they are.
std::vector<std::string> upTo(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}
// These lists are built from one another at start-up in the order they stand here, so each must
// come after the one it extends.
const std::vector<std::string> FirstTry = upTo(ToLevel, {"signin 3 0 Zo\xc3\xab", "problem 1", "wait answer f1=skip",
                                                          "try 1 wrong 0"});
const std::vector<std::string> Answered = upTo(FirstTry, {"try 2 right 450", "wait yesno"});
const std::vector<std::string> SecondProblem = upTo(Answered, {"problem 2", "wait answer f1=skip", "try 1 right 500"});
const std::vector<std::string> AtTheHall = upTo(SecondProblem, {"wait yesno", "rank 1", "wait hall f1=reset"});

// Choices are gathered for the next wait and then dropped: with "wait name" between them, "wait
// level" shows none. Keys 1 to 9 are kept and a tenth choice is left out. "wait name" clears the
// player, the problem and the counts, which is how the next player starts afresh. The same "wait
// key" means the title before anyone has signed in and a message afterwards.
INSTANTIATE_TEST_SUITE_P(
    Turns, GameStatusSteps,
    testing::Values(
        StatusCase{"before_any_line", {}, "starting", "", 0, 0, 0, ""},
        StatusCase{"title", {"wait key"}, "at the title", "", 0, 0, 0, "wait key"},
        StatusCase{"name_prompt", {"wait key", "wait name"}, "signing in", "", 0, 0, 0, "wait name"},
        StatusCase{"level_choice", ToLevel, "signing in", "", 0, 0, 0,
                   "wait level\nchoice 1 Level 3 - 4\nchoice 2 Level 5 - 6"},
        StatusCase{"choices_belong_only_to_the_wait_after_them",
                   {"choice 1 Level 3 - 4", "wait name", "wait level"}, "signing in", "", 0, 0, 0, "wait level"},
        StatusCase{"choices_past_nine_left_out",
                   {"choice 1 a", "choice 2 b", "choice 3 c", "choice 4 d", "choice 5 e", "choice 6 f", "choice 7 g",
                    "choice 8 h", "choice 9 i", "choice a j", "wait level"},
                   "signing in", "", 0, 0, 0,
                   "wait level\nchoice 1 a\nchoice 2 b\nchoice 3 c\nchoice 4 d\nchoice 5 e\nchoice 6 f\nchoice 7 g\n"
                   "choice 8 h\nchoice 9 i"},
        StatusCase{"signed_in", upTo(ToLevel, {"signin 3 0 Zo\xc3\xab"}), "signing in", "Zo\xc3\xab 3", 0, 0, 0,
                   "wait level\nchoice 1 Level 3 - 4\nchoice 2 Level 5 - 6"},
        StatusCase{"a_wrong_try", FirstTry, "answering", "Zo\xc3\xab 3", 1, 1, 0, "wait answer f1=skip\npad .-/:"},
        StatusCase{"right_on_the_second_try", Answered, "asked for another problem", "Zo\xc3\xab 3", 1, 2, 450,
                   "wait yesno"},
        StatusCase{"next_problem_counts_its_own_tries", SecondProblem, "answering", "Zo\xc3\xab 3", 2, 1, 950,
                   "wait answer f1=skip\npad .-/:"},
        StatusCase{"skipped", upTo(FirstTry, {"try 2 skipped 0"}), "answering", "Zo\xc3\xab 3", 1, 2, 0,
                   "wait answer f1=skip\npad .-/:"},
        StatusCase{"hall", AtTheHall, "at the Hall of Fame", "Zo\xc3\xab 3", 2, 1, 950, "wait hall f1=reset"},
        StatusCase{"hall_reset_question", upTo(AtTheHall, {"wait reset"}), "at the Hall of Fame", "Zo\xc3\xab 3", 2,
                   1, 950, "wait reset"},
        StatusCase{"next_player_starts_afresh", upTo(AtTheHall, {"wait name"}), "signing in", "", 0, 0, 0,
                   "wait name"},
        StatusCase{"a_found_player_signs_in_without_a_level_choice",
                   upTo(AtTheHall, {"wait name", "signin 5 2400 Ann Lee", "problem 7", "wait answer f1=skip"}),
                   "answering", "Ann Lee 5", 7, 0, 0, "wait answer f1=skip\npad .-/:"},
        StatusCase{"no_problem_to_do", upTo(ToLevel, {"signin 5 0 Bo", "wait key"}), "reading a message", "Bo 5", 0,
                   0, 0, "wait key"},
        StatusCase{"a_later_kind_of_wait", {"wait clock f1=stop"}, "signing in", "", 0, 0, 0, "wait clock f1=stop"},
        StatusCase{"ended", upTo(AtTheHall, {"wait name", "end"}), "finishing", "", 0, 0, 0, ""}));

TEST(GameStatus, TellsWhenThePagesKeysFollow)
{
    GameStatus status;
    // Each wait, the same one again too (the name prompt after a name that matched several).
    for (const char* line : {"wait name", "wait name", "wait answer f1=skip"})
        EXPECT_TRUE(status.apply(*parseGameEvent(line))) << line;
    // A choice changes what the page will show, but it goes out with the wait that follows, so it
    // returns false like the rest.
    for (const char* line : {"choice 1 Level 3 - 4", "signin 3 0 Zo", "problem 1", "try 1 wrong 0", "rank 0",
                             "reset 3", "end"})
        EXPECT_FALSE(status.apply(*parseGameEvent(line))) << line;
}

TEST(GameStatus, AnAnswerWithNoOtherCharactersStillSaysItsPad)
{
    GameStatus status;
    status.apply(*parseGameEvent("wait answer"));
    // The pad line is there even when it has nothing to list, and its blank at the end stays.
    EXPECT_EQ(status.stateText(""), "wait answer\npad ");
}

}  // namespace
}  // namespace tolvane
