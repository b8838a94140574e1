/*
 * Plays scripted turns of one signed-in player and compares what is left on the text screen, in
 * the roster file and in the returned game state. A test writes a problem bank and a one-record
 * roster, queues keys, runs the turn and then reads the results. The turn draws a problem, judges
 * the typed answer, saves the record and asks whether to go on. When the script has no keys left,
 * the run ends with InputEnded, which leaves the screen as it was at that moment. The last tests
 * exercise the idle counter and the draw directly, without a turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "base/run_time_error.h"
#include "game/idle_prompter.h"
#include "game/problem_draw.h"
#include "game/problem_turn.h"
#include "scratch_dir.h"
#include "support/game_files.h"
#include "support/recording_sink.h"
#include "support/scripted_console.h"

namespace tolvane {
namespace {

using testing::bankRecord;
using testing::coloursAre;
using testing::mapWithDone;
using testing::numberedBank;
using testing::padded;
using testing::rosterRecord;

const std::string Roster = PlayerRoster::FileName;
const std::string Bank = "bnlvl34.dat";
// Thirteen characters long, so the typed answer starts in column 14 of row 24.
const std::string Prompt = "Your answer: ";

// A turn of the one player in the roster, record 1, level 3.
class Turn : public testing::ScratchDir {
protected:
    // Writes the record and builds the signed-in copy from the same values, so that a later
    // difference between them comes from the turn or from a change a test makes. The count of
    // problems done is passed separately from the map, and callers give the number of D marks in
    // it. The roster is left open; tests that call this in a loop close it between rounds.
    void givePlayer(std::string map, float score, int done)
    {
        writeBytes(Roster, rosterRecord("Kim Lund", map, score, '3'));
        roster.open();
        player = SignedInPlayer{"Kim", 1, '3', score, done, map, padded("Kim Lund", 30)};
    }

    // Each call builds a new ProblemTurn, so whatever carries over to the next call lives in the
    // fixture: the player, the open roster, the console and allDone. Two calls in a row therefore
    // act as two successive problems of one game.
    GameState run() { return ProblemTurn(console, events, header, roster, levelBank).run(player, allDone); }
    // A turn that returns normally instead of waiting for another key fails the test here.
    void runToTheEndOfTheKeys() { EXPECT_THROW(run(), InputEnded); }
    std::string row(int r) const { return console.row(r); }
    const TextScreen& screen() { return console.screen(); }
    // The number of the problem on the screen, from its second line.
    int shownProblem() const { return std::stoi(row(4).substr(11)); }
    // A record is 212 bytes: the name in bytes 0 to 29, the map in 30 to 204, the score in 205 to
    // 210 and the level in 211. The map has one byte for each problem, with problem 1 at byte 30,
    // and a D marks it as done.
    std::string storedMap() const { return readBytes(Roster).substr(30, 175); }
    std::string storedScore() const { return readBytes(Roster).substr(205, 6); }
    // Columns 40 to 80, so an expected message is padded to 41 characters.
    std::string resultMessage() const { return row(24).substr(39); }

    testing::ScriptedConsole console;
    testing::RecordingSink sink;
    GameEvents events{&sink};
    ScreenHeader header{"12-22-2026"};
    // The two slots must stay declared before the bank and the roster that are built on them,
    // since members are initialised in order of declaration. The tests ask the slots whether a
    // file is open.
    RecordFile rosterSlot;
    RecordFile levelSlot;
    ProblemBank levelBank{levelSlot};
    PlayerRoster roster{rosterSlot};
    SignedInPlayer player;
    bool allDone = false;
};

TEST_F(Turn, DrawsTheProblemScreen)
{
    // The first bank line shares row 3 with the greeting. Its dots show where the greeting ends:
    // 31 characters of text leave 48 of the 79 dots visible.
    std::vector<std::string> lines{std::string(79, '.')};
    for (int k = 2; k <= 21; ++k)
        lines.push_back("line " + std::to_string(k));
    writeBytes(Bank, bankRecord(lines, "42"));
    // Problem 1 is the only one in the bank and still open, so the draw has no choice. Four
    // problems done make this the fifth, which is the number expected on the status row.
    givePlayer(mapWithDone({2, 3, 4, 5}), 1950, 4);
    runToTheEndOfTheKeys();

    EXPECT_FALSE(levelSlot.isOpen()) << "the bank is closed before the screen is drawn";
    EXPECT_EQ(row(1), padded(header.row1(), 80));
    EXPECT_EQ(row(2), padded(header.row2(), 80));
    EXPECT_TRUE(coloursAre(screen(), 1, 1, 37, 3, 1));
    EXPECT_TRUE(coloursAre(screen(), 2, 1, 45, 2, 1));
    EXPECT_TRUE(coloursAre(screen(), 2, 46, 80, 7, 1));
    EXPECT_EQ(row(3), "Person currently playing is Kim" + std::string(48, '.') + " ");
    EXPECT_TRUE(coloursAre(screen(), 3, 1, 28, 7, 1));
    EXPECT_TRUE(coloursAre(screen(), 3, 29, 31, 15, 1));
    EXPECT_TRUE(coloursAre(screen(), 3, 32, 80, 7, 1));
    for (int k = 2; k <= 21; ++k) {
        EXPECT_EQ(row(k + 2), padded(lines[std::size_t(k - 1)], 80)) << k;
        EXPECT_TRUE(coloursAre(screen(), k + 2, 1, 80, 7, 1));
    }
    EXPECT_EQ(row(24), padded(Prompt + "  ", 80));
    // An empty answer field shows as a single cell in reversed colours, just after the prompt.
    EXPECT_TRUE(coloursAre(screen(), 24, 14, 14, 1, 7));
    EXPECT_TRUE(coloursAre(screen(), 24, 15, 80, 7, 1));
    std::string status = padded(ProblemStatusText, 80);
    status.replace(8, 3, " 5 ");
    status.replace(50, 5, "1,950");
    EXPECT_EQ(row(25), status);
    EXPECT_TRUE(coloursAre(screen(), 25, 1, 77, 4, 1));
}

TEST_F(Turn, ANameOfMoreThan52CharactersStartsOnRow4)
{
    writeBytes(Bank, numberedBank(1, "42"));
    givePlayer(mapWithDone({}), 0, 0);
    // The greeting takes 28 columns, so 52 characters just fill row 3 and the 53rd would need
    // column 81. The name then covers the second line of the problem, and the third line still
    // appears on row 5.
    player.name = std::string(53, 'k');
    runToTheEndOfTheKeys();
    EXPECT_EQ(row(3), padded("Person currently playing is ", 80));
    EXPECT_EQ(row(4), padded(player.name, 79) + " ");
    EXPECT_EQ(row(5), padded("   How much is 6 x 7?", 80));
}

// A right answer earns 500 at the first try, 50 less at each later one; the score moves
// to column 53.
TEST_F(Turn, ARightAnswerEarnsLessForEachEarlierTry)
{
    struct Case {
        int tries;
        float score;  // after 1000 before
        const char* shown;
    };
    // The award is 500 less 50 for each wrong try before it. With two wrong tries it is 400, so
    // 1000 becomes 1400.
    for (Case c : {Case{1, 1500, "1,500"}, Case{2, 1450, "1,450"}, Case{3, 1400, "1,400"},
                   Case{4, 1350, "1,350"}, Case{5, 1300, "1,300"}}) {
        const int tries = c.tries;
        writeBytes(Bank, numberedBank(3, "42"));
        // One of three problems is done, so a right answer still leaves one open. The turn then
        // reaches the question, where the script ends, instead of retiring the player.
        givePlayer(mapWithDone({2}), 1000, 1);
        // The field keeps a wrong answer, so it is taken back before the next one.
        for (int wrong = 1; wrong < tries; ++wrong)
            console.keys("7\r\b");
        console.keys("42\r");
        runToTheEndOfTheKeys();
        const int drawn = shownProblem();
        const float score = c.score;
        EXPECT_EQ(resultMessage(), padded("That's right!    ", 41)) << tries;
        EXPECT_TRUE(coloursAre(screen(), 24, 40, 56, 15, 1));
        EXPECT_EQ(row(24).substr(0, 27), "Want to do another problem?");
        EXPECT_TRUE(coloursAre(screen(), 24, 1, 27, 4, 1));
        std::string status = padded(ProblemStatusText, 80);
        // The problem number stays as it was drawn, one more than the single problem done before.
        // Only the total is written again after the answer, two columns further right than at the
        // start.
        status.replace(8, 3, " 2 ");
        status.replace(52, 5, c.shown);
        EXPECT_EQ(row(25), status) << tries;
        EXPECT_EQ(player.score, score);
        EXPECT_EQ(player.done, 2);
        EXPECT_EQ(storedMap(), mapWithDone({2, drawn}));
        // The score field holds four bytes of encoded number and two blanks.
        EXPECT_EQ(storedScore(), encodeSingle(score) + "  ");
        EXPECT_EQ(readBytes(Roster).substr(0, 30), padded("Kim Lund", 30)) << "the stored name stays";
        EXPECT_FALSE(allDone);
        roster.close();
    }
}

TEST_F(Turn, AWrongAnswerIsShownInCapitalsWithTheSorryMessage)
{
    writeBytes(Bank, numberedBank(1, "42"));
    givePlayer(mapWithDone({}), 0, 0);
    console.keys("abc\r");
    runToTheEndOfTheKeys();
    EXPECT_EQ(row(24), padded(Prompt + "ABC ", 39) + padded("Sorry. Try again.", 41));
    EXPECT_TRUE(coloursAre(screen(), 24, 40, 56, 15, 1));
    EXPECT_TRUE(coloursAre(screen(), 24, 14, 16, 1, 7));
    // 30 bytes of name, 175 of map, 6 of score and 1 of level: the file still holds exactly one
    // record.
    EXPECT_EQ(sizeOf(Roster), 212);
    EXPECT_EQ(storedMap(), mapWithDone({})) << "nothing is saved before the problem ends";
}

struct JudgeCase {
    const char* answerField;
    const char* typed;
    bool right;
};

void PrintTo(const JudgeCase& c, std::ostream* out)
{
    *out << "answer field \"" << c.answerField << "\", typed \"" << c.typed << "\"";
}

class Judging : public Turn, public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(Judging, ComparesTheFoldedTextExactly)
{
    // Two identical records make the result independent of which one is drawn. The second also
    // keeps the bank from being finished by a right answer, so the turn goes on to the question
    // and runs out of keys there.
    writeBytes(Bank, bankRecord({}, GetParam().answerField) + bankRecord({}, GetParam().answerField));
    givePlayer(mapWithDone({}), 0, 0);
    console.keys(GetParam().typed).key(13);
    runToTheEndOfTheKeys();
    EXPECT_EQ(resultMessage().substr(0, 17), GetParam().right ? "That's right!    " : "Sorry. Try again.");
}

// Only the typed side is folded to capitals, so a bank answer in small letters can't be matched. A
// leading blank is ignored but a trailing one counts: for 42 the input " 42" is right and "42 " is
// wrong. An answer field of "12 3" is cut to "12 " and matches only with its blank. An empty input
// is wrong even when the answer field is empty too.
INSTANTIATE_TEST_SUITE_P(Answers, Judging,
                         ::testing::Values(JudgeCase{"ABC", "abc", true}, JudgeCase{"ABC", "aBc", true},
                                           JudgeCase{"42", "42 ", false}, JudgeCase{"42", " 42", true},
                                           JudgeCase{"abc", "abc", false}, JudgeCase{"12 3", "12 3", false},
                                           JudgeCase{"12 3", "12 ", true}, JudgeCase{";", ";", true},
                                           JudgeCase{"42", "", false},
                                           JudgeCase{"", "", false}));

TEST_F(Turn, GivingUpShowsTheAnswerAndMarksTheProblemWithoutPoints)
{
    struct Case {
        const char* what;
        void (*keys)(testing::ScriptedConsole&);
        int tries;
    };
    // The field keeps its text after a wrong try, so the first script submits 1, then 12, then 123
    // and so on. The second of these is still wrong, because the expected answer is "12 " with the
    // blank.
    const Case cases[] = {
        {"five wrong tries", [](testing::ScriptedConsole& c) { c.keys("1\r2\r3\r4\r5\r"); }, 5},
        {"F1 at once", [](testing::ScriptedConsole& c) { c.scan(59); }, 0},
        {"F1 after two tries", [](testing::ScriptedConsole& c) { c.keys("1\r2\r").scan(59); }, 2},
    };
    for (const Case& c : cases) {
        // The answer field holds "12 3": the answer is its first three bytes.
        writeBytes(Bank, bankRecord({}, "12 3") + bankRecord({}, "12 3"));
        givePlayer(mapWithDone({}), 450, 0);
        c.keys(console);
        runToTheEndOfTheKeys();
        EXPECT_EQ(resultMessage(), padded("The answer is 12 ", 41)) << c.what;
        EXPECT_EQ(player.score, 450.0f) << c.what;
        EXPECT_EQ(player.done, 1);
        const std::string map = storedMap();
        // Either of the two problems may have been drawn, so the test counts the marks instead of
        // naming a position.
        EXPECT_EQ(std::count(map.begin(), map.end(), 'D'), 1) << c.what;
        EXPECT_EQ(row(24).substr(0, 27), "Want to do another problem?");
        roster.close();
    }
}

// ESC never counts the problem as done, since it was never answered: the count would run
// ahead of the map and could reach the bank's end (see below).
TEST_F(Turn, EscapeLeavesTheProblemOpenUncountedAndSavesTheRecord)
{
    writeBytes(Bank, numberedBank(3, "42"));
    givePlayer(mapWithDone({}), 700, 0);
    // The n after ESC must stay unread. If the turn asked its question after ESC, it would use up
    // this key and no step would be left.
    console.keys("4").key(27).key('n');
    EXPECT_EQ(run(), GameState::HallOfFame);
    EXPECT_EQ(console.stepsLeft(), 1u) << "no question follows";
    EXPECT_EQ(resultMessage(), std::string(41, ' '));
    EXPECT_EQ(player.done, 0);
    EXPECT_EQ(player.score, 700.0f);
    EXPECT_EQ(storedMap(), mapWithDone({}));
    EXPECT_EQ(storedScore(), encodeSingle(700) + "  ");
    EXPECT_TRUE(rosterSlot.isOpen());
    EXPECT_FALSE(allDone);
}

TEST_F(Turn, TheQuestionAfterAProblemDecidesWhatFollows)
{
    struct Case {
        std::string keys;
        GameState next;
        bool rosterOpen;
    };
    // F1 and the letters q and 1 are passed over, and either case of y and n is accepted. A yes
    // keeps the roster open for the next problem, while n or ESC at the question closes it. ESC
    // during a problem differs: there the roster stays open.
    for (const Case& c : {Case{"qY", GameState::Problem, true}, Case{"y", GameState::Problem, true},
                          Case{"1N", GameState::HallOfFame, false}, Case{"n", GameState::HallOfFame, false},
                          Case{"\x1b", GameState::HallOfFame, false}}) {
        writeBytes(Bank, numberedBank(2, "42"));
        givePlayer(mapWithDone({}), 0, 0);
        console.keys("42\r").scan(59).keys(c.keys);
        EXPECT_EQ(run(), c.next) << c.keys;
        EXPECT_EQ(console.stepsLeft(), 0u);
        EXPECT_EQ(rosterSlot.isOpen(), c.rosterOpen) << c.keys;
        roster.close();
    }
}

// Only a problem really finished (right, or given up) ends the bank: ESC on the last
// open problem leaves it unanswered, and the player keeps a record that signs in again.
TEST_F(Turn, OnlyFinishingTheLastProblemRetiresThePlayer)
{
    struct Case {
        const char* what;
        const char* keys;
        bool retired;
        float score;
        std::string map;
    };
    // With one of two problems done, any finish is the last one. A right answer lifts 450 to 950,
    // and a fifth wrong try leaves 450; both mark problem 2 and replace the stored name with
    // dashes. Enter alone submits the kept text again, which is how the second script reaches five
    // tries.
    for (const Case& c : {Case{"a right answer", "42\r", true, 950, mapWithDone({1, 2})},
                          Case{"a fifth wrong try", "1\r\r\r\r\r", true, 450, mapWithDone({1, 2})},
                          Case{"escape on the last open problem", "\x1b", false, 450, mapWithDone({1})}}) {
        writeBytes(Bank, numberedBank(2, "42"));
        givePlayer(mapWithDone({1}), 450, 1);
        console.keys(c.keys);
        EXPECT_EQ(run(), GameState::HallOfFame) << c.what;
        EXPECT_EQ(console.stepsLeft(), 0u);
        EXPECT_EQ(allDone, c.retired) << c.what;
        EXPECT_EQ(player.done, c.retired ? 2 : 1) << c.what;
        EXPECT_TRUE(rosterSlot.isOpen());
        const char* stored = c.retired ? "----------" : "Kim Lund";
        EXPECT_EQ(readBytes(Roster), rosterRecord(stored, c.map, c.score, '3')) << c.what;
        EXPECT_EQ(row(24).find("Want"), std::string::npos);
        roster.close();
        allDone = false;
    }
}

TEST_F(Turn, WithMoreProblemsDoneThanTheBankHoldsTheQuestionIsNotWritten)
{
    writeBytes(Bank, numberedBank(2, "42"));
    // Finishing makes four problems done against a bank of two, so the count has passed the bank's
    // size instead of meeting it. The player isn't retired, and the turn still reads the y
    // although no question is on the screen.
    givePlayer(mapWithDone({3, 4, 5}), 0, 3);
    console.keys("42\ry");
    EXPECT_EQ(run(), GameState::Problem);
    EXPECT_EQ(row(24), padded(Prompt + "42 ", 39) + padded("That's right!    ", 41));
}

struct EmptyCase {
    const char* what;
    long long bankBytes;  // -1: no bank file
    std::vector<int> done;
    char level;
};

void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.what; }

class NoProblem : public Turn, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(NoProblem, SaysSoAndGoesOnToTheHallOfFame)
{
    const EmptyCase& c = GetParam();
    // A bank record takes 1679 bytes, so cutting the file at 2 * 1679 + 900 leaves two whole
    // problems and part of a third. The part must not be offered as a problem.
    if (c.bankBytes >= 0)
        writeBytes(Bank, numberedBank(3, "42").substr(0, std::size_t(c.bankBytes)));
    givePlayer(mapWithDone(c.done), 0, int(c.done.size()));
    // givePlayer writes level 3 into the record, so it is written again with the level of the
    // case. The file and the signed-in player must agree, since a record with another level no
    // longer counts as the child's.
    writeBytes(Roster, rosterRecord("Kim Lund", mapWithDone(c.done), 0, c.level));
    player.level = c.level;
    // An arrow key, which has no character, is enough to leave the message.
    console.scan(72);
    EXPECT_EQ(run(), GameState::HallOfFame);
    EXPECT_EQ(console.stepsLeft(), 0u);
    EXPECT_FALSE(levelSlot.isOpen());
    EXPECT_EQ(row(1), padded(header.row1(), 80));
    EXPECT_EQ(row(2), padded(header.row2(), 80));
    EXPECT_EQ(row(12), padded("There are no problems for you to do in this level.", 80));
    EXPECT_TRUE(coloursAre(screen(), 12, 1, 80, 7, 1));
    EXPECT_EQ(row(25), padded("Press any key", 80));
    EXPECT_TRUE(coloursAre(screen(), 25, 1, 13, 4, 1));
    EXPECT_EQ(player.done, int(c.done.size()));
    EXPECT_EQ(storedMap(), mapWithDone(c.done));
    EXPECT_FALSE(allDone);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoProblem,
                         ::testing::Values(EmptyCase{"missing bank", -1, {}, '3'},
                                           EmptyCase{"empty bank", 0, {}, '3'},
                                           EmptyCase{"every problem done", 2 * 1679, {1, 2}, '3'},
                                           EmptyCase{"whole problems of a fractional count done",
                                                     2 * 1679 + 900, {1, 2}, '3'},
                                           EmptyCase{"a level without a bank", 3 * 1679, {}, '7'}));

// What another program does to the record while the child thinks: the teacher's tool,
// or a second game signed in with the same name. The save keeps it and adds only what
// this problem earned; a record that is no longer the child's is not written at all.
struct ChangeMeanwhile {
    const char* what;
    // The change, given the problem on the screen; a bank of four, problem 1 done.
    std::function<void(PlayerRoster&, int drawn)> change;
    bool stillTheChild;
    // The record afterwards: name, problems done, score, level.
    std::function<std::string(int drawn)> stored;
    const char* shown = "";  // the stored total on the status row, while still the child's
};

void PrintTo(const ChangeMeanwhile& c, std::ostream* out) { *out << c.what; }

// Problem 1 is done already, so the draw gives 2, 3 or 4. This returns an open problem other than
// the one on the screen: 3 when 2 was drawn, otherwise 2.
int anotherOpen(int drawn) { return drawn == 2 ? 3 : 2; }

class ChangedMeanwhile : public Turn, public ::testing::WithParamInterface<ChangeMeanwhile> {};

TEST_P(ChangedMeanwhile, TheSaveKeepsWhatOthersWrote)
{
    const ChangeMeanwhile& c = GetParam();
    // With four problems, even the case that ends with three done leaves one open, so the turn
    // asks its question and doesn't retire the player.
    writeBytes(Bank, numberedBank(4, "42"));
    givePlayer(mapWithDone({1}), 1000, 1);
    // A second slot on the same file stands for the other program, so its change reaches the turn
    // through the file and not through the roster object the turn holds.
    RecordFile elsewhere;
    PlayerRoster other(elsewhere);
    int drawn = 0;
    // The change runs after the 4 is typed and before the 2 and Enter, while the problem is open.
    // The turn must therefore read the record again when it saves, not rely on what it read at the
    // start.
    console.keys("4").then([&] {
        drawn = shownProblem();
        other.open();
        c.change(other, drawn);
        other.close();
    });
    console.keys("2\r");
    if (c.stillTheChild)
        runToTheEndOfTheKeys();
    else
        EXPECT_EQ(run(), GameState::HallOfFame) << "the turn ends as after ESC";
    // Zero would mean that the change never ran, and the comparisons below would prove nothing.
    ASSERT_NE(drawn, 0);
    const std::string stored = c.stored(drawn);
    EXPECT_EQ(readBytes(Roster), stored);
    const float score = decodeSingle(stored.substr(205, 4));
    if (c.stillTheChild) {
        EXPECT_EQ(player.score, score) << "the game goes on with the record as stored";
        EXPECT_EQ(player.progress, stored.substr(30, 175));
        EXPECT_EQ(player.done, doneCount(stored.substr(30, 175)));
        EXPECT_EQ(row(24).substr(0, 27), "Want to do another problem?");
        const std::string shown = c.shown;
        // The blank after the total shows that no digit of another number follows it.
        EXPECT_EQ(row(25).substr(52, shown.size() + 1), shown + " ");
    } else {
        EXPECT_EQ(row(24).find("Want"), std::string::npos);
        EXPECT_EQ(player.score, 1000.0f) << "the Hall of Fame takes the total last stored for the child";
    }
}

// The child earns 500 in each case. After a reset the total is 0 + 500. After another problem was
// saved elsewhere it is 1000 + 450 + 500 = 1950, with three marks. When the same problem was
// already saved for 400, the total stays at 1400, since a problem is paid only once. A record with
// a different name or level is left exactly as the other program wrote it.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedMeanwhile,
    ::testing::Values(
        ChangeMeanwhile{"reset by the teacher", [](PlayerRoster& r, int) { r.restartPlayer(1); }, true,
                        [](int drawn) { return rosterRecord("Kim Lund", mapWithDone({drawn}), 500, '3'); }, "500"},
        ChangeMeanwhile{"another problem saved by a game of the same name",
                        [](PlayerRoster& r, int drawn) {
                            r.saveProgress({1, padded("Kim Lund", 30), '3', anotherOpen(drawn), 450, 4});
                        },
                        true,
                        [](int drawn) {
                            return rosterRecord("Kim Lund", mapWithDone({1, anotherOpen(drawn)}).replace(
                                                                std::size_t(drawn - 1), 1, "D"),
                                                1950, '3');
                        },
                        "1,950"},
        ChangeMeanwhile{"the same problem saved by a game of the same name",
                        [](PlayerRoster& r, int drawn) { r.saveProgress({1, padded("Kim Lund", 30), '3', drawn, 400, 4}); },
                        true,
                        [](int drawn) { return rosterRecord("Kim Lund", mapWithDone({1, drawn}), 1400, '3'); },
                        "1,400"},
        ChangeMeanwhile{"retired", [](PlayerRoster& r, int) { r.retirePlayer(1); }, false,
                        [](int) { return rosterRecord("----------", mapWithDone({1}), 1000, '3'); }},
        ChangeMeanwhile{"renamed", [](PlayerRoster& r, int) { r.renamePlayer(1, "Kim Berg"); }, false,
                        [](int) { return rosterRecord("Kim Berg", mapWithDone({1}), 1000, '3'); }},
        ChangeMeanwhile{"moved to the other level", [](PlayerRoster& r, int) { r.movePlayer(1, '5'); }, false,
                        [](int) { return rosterRecord("Kim Lund", mapWithDone({}), 1000, '5'); }}));

// A change made while the child sits at the question after a problem is seen before
// the next problem is drawn: a reset shows on its status row, and a record that is no
// longer the child's ends the game at once, before a problem that could not be saved.
TEST_F(Turn, TheNextProblemStartsFromTheRecordAsItIsThen)
{
    struct Case {
        const char* what;
        std::function<void(PlayerRoster&)> change;
        GameState next;
    };
    for (const Case& c : {Case{"reset", [](PlayerRoster& r) { r.restartPlayer(1); }, GameState::Problem},
                          Case{"retired", [](PlayerRoster& r) { r.retirePlayer(1); }, GameState::HallOfFame}}) {
        writeBytes(Bank, numberedBank(4, "42"));
        givePlayer(mapWithDone({1}), 1000, 1);
        // The change comes after the answer has been saved and before the y, so the first run
        // still returns Problem. Only the second run can notice it.
        console.keys("42\r").then([&] {
            RecordFile elsewhere;
            PlayerRoster other(elsewhere);
            other.open();
            c.change(other);
        });
        console.key('y');
        EXPECT_EQ(run(), GameState::Problem) << c.what;
        const std::string question = row(24);
        // Read after the change, so the final comparison shows that the second run writes nothing
        // by itself.
        const std::string stored = readBytes(Roster);
        if (c.next == GameState::Problem) {
            runToTheEndOfTheKeys();
            std::string status = padded(ProblemStatusText, 80);
            status.replace(8, 3, " 1 ");
            status.replace(50, 1, "0");
            EXPECT_EQ(row(25), status) << c.what;
            EXPECT_EQ(player.score, 0.0f) << c.what;
            EXPECT_EQ(player.done, 0) << c.what;
        } else {
            // The dashed name is no longer the child's, so the run ends before drawing. The player
            // keeps 1500, the 1000 from before plus the 500 already saved.
            EXPECT_EQ(run(), GameState::HallOfFame) << c.what;
            EXPECT_EQ(row(24), question) << "no problem is drawn";
            EXPECT_EQ(player.score, 1500.0f) << "the total last stored for the child";
        }
        EXPECT_EQ(readBytes(Roster), stored) << c.what;
        roster.close();
    }
}

TEST_F(Turn, AProblemPastTheMapEndsThroughIllegalFunctionCallBeforeSaving)
{
    // The map has room for 175 problems and the bank holds 200. With the whole map marked, only
    // problems 176 to 200 can be drawn, and these have no byte to mark.
    const std::string bank = numberedBank(200, "42");
    std::string allDoneMap(175, 'D');
    struct Case {
        const char* keys;
        const char* message;
    };
    // The literal is split after the escape because a hex escape takes in as many hex digits as
    // follow, and the 0 would become part of it.
    for (Case c : {Case{"42\r", "That's right!    "}, Case{"\x1b" "0;", "                 "}}) {
        writeBytes(Bank, bank);
        givePlayer(allDoneMap, 100, 175);
        console.keys(c.keys);
        const std::string before = readBytes(Roster);
        if (c.keys[0] == 27) {
            EXPECT_EQ(run(), GameState::HallOfFame);
            EXPECT_EQ(storedMap(), allDoneMap);
            EXPECT_EQ(player.done, 175) << "ESC counts nothing";
        } else {
            try {
                run();
                FAIL() << "no error";
            } catch (const RunTimeError& error) {
                EXPECT_EQ(error.code(), ErrorCode::IllegalFunctionCall);
            }
            // The message is already on the screen when the error comes, but neither the mark nor
            // the new score has reached the file.
            EXPECT_EQ(readBytes(Roster), before);
        }
        EXPECT_GT(shownProblem(), 175);
        EXPECT_EQ(resultMessage().substr(0, 17), c.message);
        roster.close();
    }
}

TEST_F(Turn, AKeyWithoutACharacterWipesTheMessageAreaWithoutRedrawing)
{
    writeBytes(Bank, numberedBank(1, "42"));
    givePlayer(mapWithDone({}), 0, 0);
    console.keys(std::string(30, 'a')).scan(80);
    runToTheEndOfTheKeys();
    // Six letters remain in columns 14 to 19, because the wipe covers columns 20 to 75. The rest
    // of the typed text isn't drawn again, and it is still in small letters since Enter was never
    // pressed.
    EXPECT_EQ(row(24), padded(Prompt + std::string(6, 'a'), 80));
    EXPECT_TRUE(coloursAre(screen(), 24, 20, 75, 7, 1));
}

// The prompt is drawn a few hundredths after a whole second, so after n scripted seconds
// the last pass has seen n seconds change.
struct IdleCase {
    std::vector<int> waits;  // seconds of quiet, with a key between them
    char between;            // 0: an arrow key, which does not restart the count
    int beeps;
    std::string message;     // row 24 from column 20
};

void PrintTo(const IdleCase& c, std::ostream* out)
{
    for (int seconds : c.waits)
        *out << seconds << " s ";
}

class IdleMessages : public Turn, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleMessages, ComeAtTheirCountsOfQuietSeconds)
{
    const IdleCase& c = GetParam();
    writeBytes(Bank, numberedBank(1, "42"));
    givePlayer(mapWithDone({}), 0, 0);
    // The key goes between two waits and not before the first, so a case with one wait has no key
    // at all.
    for (std::size_t i = 0; i < c.waits.size(); ++i) {
        if (i > 0) {
            if (c.between)
                console.key(std::uint8_t(c.between));
            else
                console.scan(75);
        }
        console.wait(c.waits[i]);
    }
    runToTheEndOfTheKeys();
    EXPECT_EQ(console.beeps(), c.beeps);
    EXPECT_EQ(row(24).substr(19), padded(c.message, 61));
    if (!c.message.empty()) {
        EXPECT_TRUE(coloursAre(screen(), 24, 20, 20 + int(c.message.size()) - 1, 15, 1));
    }
}

// The first message comes at 60 quiet seconds and the next ones every 30 seconds up to 240, each
// with one beep; after that nothing more comes, so 600 seconds still give seven. At 90 the new
// text covers 25 of the first message's 27 columns, which leaves its last two characters. An x
// after 70 seconds restarts the count, so the first message comes twice, while an arrow key lets
// 30 and 31 add up to 61.
INSTANTIATE_TEST_SUITE_P(
    Counts, IdleMessages,
    ::testing::Values(
        IdleCase{{59}, 'x', 0, ""}, IdleCase{{60}, 'x', 1, "Hello? Is anyone out there?"},
        IdleCase{{89}, 'x', 1, "Hello? Is anyone out there?"},
        // A short name leaves the end of the first message visible.
        IdleCase{{90}, 'x', 2, "Are you still there Kim? e?"},
        IdleCase{{120}, 'x', 3, "This isn't a whole lot of fun you know!"},
        IdleCase{{150}, 'x', 4, "Is it lunch time and nobody bothered to tell me?"},
        IdleCase{{180}, 'x', 5, "I'm wasting an awful lot of electricity here!"},
        IdleCase{{210}, 'x', 6, "You do know my memory chips are growing old, don't you?"},
        IdleCase{{240}, 'x', 7, "I'm going to take a nap. Wake me up when you're ready."},
        IdleCase{{600}, 'x', 7, "I'm going to take a nap. Wake me up when you're ready."},
        // An edited field begins a new quiet period; a passed-over key does not.
        IdleCase{{30, 59}, 'x', 0, ""}, IdleCase{{30, 31}, 0, 1, "Hello? Is anyone out there?"},
        IdleCase{{70, 60}, 'x', 2, "Hello? Is anyone out there?"}));

TEST(IdlePrompter, CountsChangesOfTheSecondsDigitsNotElapsedTime)
{
    TextScreen screen;
    testing::ManualClock clock;
    // At 49 hundredths the time still rounds down to second 0, and one hundredth more rounds it up
    // to 1. The count therefore reaches 1 after almost no time.
    clock.set({2026, 12, 22, 10, 0, 0, 49});
    IdlePrompter idle(screen, clock, "Kim");
    idle.restart();
    // One hundredth later the rounded seconds change already.
    clock.advanceHundredths(1);
    idle.poll();
    EXPECT_EQ(idle.idleCount(), 1);
    // The second poll within the same second must add nothing, so 58 rounds take the count from 1
    // to 59.
    for (int second = 2; second <= 59; ++second) {
        clock.advanceHundredths(100);
        idle.poll();
        idle.poll();
    }
    EXPECT_EQ(idle.idleCount(), 59);
    EXPECT_EQ(screen.takeBeeps(), 0);
    clock.advanceHundredths(100);
    idle.poll();
    idle.poll();
    EXPECT_EQ(screen.takeBeeps(), 1) << "shown once in the second it is reached";
    EXPECT_EQ(screen.rowCodes(24).substr(19, 27), "Hello? Is anyone out there?");
    EXPECT_EQ(screen.cell(24, 20), (Cell{'H', 15, 1, false}));
}

TEST(ProblemDraw, KnowsWhenNoProblemIsOpen)
{
    struct Case {
        float count;
        std::string map;
        bool open;
    };
    const std::string all(175, 'D');
    // Only whole problems count, so 0.9 holds none and 2.5 holds two. A bank of 176 has an open
    // problem even with a full map, because number 176 lies past the last mark.
    for (const Case& c : {Case{0, mapWithDone({}), false}, Case{0.9f, mapWithDone({}), false},
                          Case{1, mapWithDone({}), true}, Case{2, mapWithDone({1, 2}), false},
                          Case{2.5f, mapWithDone({1, 2}), false}, Case{2.5f, mapWithDone({1}), true},
                          Case{3, mapWithDone({1, 2}), true}, Case{175, all, false}, Case{176, all, true}})
        EXPECT_EQ(ProblemDraw::hasOpenProblem(c.count, c.map), c.open) << c.count;
}

TEST(ProblemDraw, DrawsEveryOpenWholeProblemAndNothingElse)
{
    testing::ScriptedConsole console;
    // 16890 bytes of bank: 10.059559 problems.
    const float count = float(16890.0 / 1679.0);
    // Ten whole problems less the two marked ones leave eight to draw. The remaining 100 bytes of
    // the bank must never come up as problem 11.
    const std::string map = mapWithDone({3, 7});
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // Moves the clock between draws, 20 seconds over the whole loop, so the draws don't all
        // happen at the same instant.
        console.manualClock().advanceHundredths(1);
        std::optional<std::int32_t> r = ProblemDraw::draw(console, count, map);
        ASSERT_TRUE(r.has_value());
        seen.insert(*r);
    }
    // Equality checks both directions: each open problem came up at least once, and no marked or
    // partial one did.
    EXPECT_EQ(seen, (std::set<int>{1, 2, 4, 5, 6, 8, 9, 10}));
    EXPECT_FALSE(ProblemDraw::draw(console, count, std::string(175, 'D')).has_value());
}

}  // namespace
}  // namespace tolvane
