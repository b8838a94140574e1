/*
 * Runs the sign-in screen against a scripted console and a roster file, and checks the cells it
 * draws, the player it fills in and the bytes it leaves on disk. Keys come from the script a test
 * has queued; when that runs dry the console throws InputEnded, so a test expecting this sees the
 * screen as it stood when the next key was awaited. A sign-in leaves the roster open, so a test
 * that rewrites the file for another turn closes it first. The last test goes through the driver
 * instead.
 */
#include <gtest/gtest.h>

#include "base/run_time_error.h"
#include "game/game_driver.h"
#include "game/sign_in_screen.h"
#include "scratch_dir.h"
#include "support/game_files.h"
#include "support/recording_sink.h"
#include "support/scripted_console.h"

namespace tolvane {
namespace {

using testing::coloursAre;
using testing::padded;
using testing::rosterRecord;

const std::string Roster = PlayerRoster::FileName;

// run() builds a new SignInScreen for each attempt but hands it the same console, roster and
// player, so what one attempt leaves behind is there for the next. Member order matters: `events`
// takes the address of `sink` and `roster` is built on `slot`, so those two must be declared
// before their users.
class SignIn : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        // As the driver leaves the screen in its fresh-start state.
        console.screen().setColours(7, 1);
        // Cleared after the colours are set, so that blank cells are 7 on 1 too; the colour checks
        // below count on it.
        console.screen().clear();
    }

    SignInOutcome run() { return SignInScreen(console, events, header, roster).run(player); }
    std::string row(int r) const { return console.row(r); }
    // The console's screen() is not const, hence the cast; callers still get a const reference.
    const TextScreen& screen() const { return const_cast<testing::ScriptedConsole&>(console).screen(); }

    testing::ScriptedConsole console;
    testing::RecordingSink sink;
    GameEvents events{&sink};
    ScreenHeader header{"12-22-2026"};
    RecordFile slot;
    PlayerRoster roster{slot};
    SignedInPlayer player;
};

TEST_F(SignIn, DrawsTheNamePrompt)
{
    // With no key queued the first poll ends the run, leaving the untouched prompt.
    EXPECT_THROW(run(), InputEnded);
    EXPECT_EQ(row(1), padded(std::string(30, ' ') + "TOLVANE", 80));
    EXPECT_EQ(row(2), padded(std::string(35, ' ') + "12-22-2026", 80));
    EXPECT_EQ(row(12), padded("Please enter your name:  ", 80));
    EXPECT_EQ(row(25), padded("ESC - exit program", 80));
    EXPECT_TRUE(coloursAre(screen(), 25, 1, 18, 4, 1));
    EXPECT_TRUE(coloursAre(screen(), 12, 1, 24, 7, 1));
    // The prompt's 23 characters and a blank fill columns 1 to 24, so the field starts at 25.
    // While empty it is one cell wide, in reversed colours.
    EXPECT_TRUE(coloursAre(screen(), 12, 25, 25, 1, 7));
    EXPECT_TRUE(coloursAre(screen(), 12, 26, 80, 7, 1));
}

TEST_F(SignIn, TypingEditsTheNameFieldInPlace)
{
    // Key 8 takes the x back and the scan code changes nothing, so "ann" holds columns 25 to 27.
    // Column 28, where the x stood, must have the row's colours again.
    console.keys("annx").key(8).scan(72);
    EXPECT_THROW(run(), InputEnded);
    EXPECT_EQ(row(12), padded("Please enter your name: ann ", 80));
    EXPECT_TRUE(coloursAre(screen(), 12, 25, 27, 1, 7));
    EXPECT_TRUE(coloursAre(screen(), 12, 28, 29, 7, 1));
}

TEST_F(SignIn, AFoundPlayerIsGreetedWithTheStoredScoreAndSignedInAtOnce)
{
    // The typed text is matched against the start of a stored name, whatever the case: "ann" finds
    // "Ann Lee", which is record 2 because records count from 1.
    writeBytes(Roster, rosterRecord("Bob", testing::mapWithDone({}), 0, '3') +
                           rosterRecord("Ann Lee", testing::mapWithDone({2, 5, 175}), 1234, '5'));
    // A sign-in that waited for one more key would swallow this 1, and stepsLeft() would then be
    // 0.
    console.keys("ann\r").key('1');
    EXPECT_EQ(run(), SignInOutcome::SignedIn);
    EXPECT_EQ(console.stepsLeft(), 1u) << "no key is awaited";
    EXPECT_EQ(row(12), padded("ann has been found. Your total score so far is 1,234", 80));
    EXPECT_EQ(row(25), padded("ESC - exit", 80));
    EXPECT_EQ(row(1), padded(std::string(30, ' ') + "TOLVANE", 80));
    EXPECT_TRUE(coloursAre(screen(), 12, 1, 80, 7, 1));
    EXPECT_TRUE(coloursAre(screen(), 25, 1, 10, 4, 1));
    // The name stays as typed, not as stored; level, score and map come from the record.
    EXPECT_EQ(player.name, "ann");
    EXPECT_EQ(player.record, 2);
    EXPECT_EQ(player.level, '5');
    EXPECT_EQ(player.score, 1234.0f);
    EXPECT_EQ(player.done, 3);
    EXPECT_EQ(player.progress, testing::mapWithDone({2, 5, 175}));
    EXPECT_TRUE(slot.isOpen());
}

TEST_F(SignIn, SeveralMatchesAskAgainAndTheMessageStaysUntilTheScreenIsCleared)
{
    // A full match gets no preference: "ann" equals the first name and begins the second, so both
    // count and the name is refused.
    const std::string stored = rosterRecord("Ann", "", 0, '3') + rosterRecord("Ann Lee", "", 950, '3');
    writeBytes(Roster, stored);
    console.keys("ann\r");
    EXPECT_EQ(run(), SignInOutcome::NameAgain);
    const std::string message = "Error - More than one entry matching what you have typed was found.";
    EXPECT_EQ(row(22), padded(message, 80));
    EXPECT_TRUE(coloursAre(screen(), 22, 1, int(message.size()), 4, 1));
    EXPECT_EQ(row(12), std::string(80, ' '));
    EXPECT_TRUE(coloursAre(screen(), 12, 1, 78, 7, 1));

    // The prompt comes back over the old screen with an empty field.
    console.keys("ann l");
    EXPECT_THROW(run(), InputEnded);
    EXPECT_EQ(row(12), padded("Please enter your name: ann l ", 80));
    EXPECT_EQ(row(22), padded(message, 80));

    // Each attempt starts with an empty field, so the whole name is typed again. "ann lee" no
    // longer matches "Ann", which leaves one record.
    console.keys("ann lee\r");
    EXPECT_EQ(run(), SignInOutcome::SignedIn);
    EXPECT_EQ(player.record, 2);
    EXPECT_EQ(row(12), padded("ann lee has been found. Your total score so far is 950", 80));
    EXPECT_EQ(row(22), std::string(80, ' '));
    EXPECT_EQ(readBytes(Roster), stored);
}

// Several records of a name of 30 characters or more, which games may have left, belong
// to one player: the last signs in.
TEST_F(SignIn, ALongNameLeftSeveralTimesSignsInTheLastAtOnce)
{
    const std::string name = "Maximiliana Theodora Vandenberg";  // 31 characters
    // Records 1 and 3 share the name but differ in level, map and score, so the checks below tell
    // which of them was taken.
    const std::string stored = rosterRecord(name, "", 0, '3') + rosterRecord("Ann", "", 0, '3') +
                               rosterRecord(name, std::string(3, 'D'), 1200, '5');
    writeBytes(Roster, stored);
    console.keys(name + "\r");
    EXPECT_EQ(run(), SignInOutcome::SignedIn);
    EXPECT_EQ(player.record, 3);
    EXPECT_EQ(player.name, name);
    EXPECT_EQ(player.level, '5');
    EXPECT_EQ(player.done, 3);
    // The name's 31 characters and the 49 after it fill the row's 80 columns exactly, so nothing
    // moves to the next row.
    EXPECT_EQ(row(12), padded(name + " has been found. Your total score so far is 1,200", 80));
    EXPECT_EQ(row(22), std::string(80, ' '));
    EXPECT_EQ(readBytes(Roster), stored);
}

TEST_F(SignIn, ANewPlayerChoosesALevelAndIsAppended)
{
    struct Case {
        char key;
        char level;
    };
    // Key 1 stores level '3' and key 2 stores level '5', each the lower number of the pair shown
    // on the screen.
    for (Case c : {Case{'1', '3'}, Case{'2', '5'}}) {
        writeBytes(Roster, rosterRecord("Ann", "", 500, '3'));
        // The level choice passes over 3, x and the scan code, then takes 1 or 2 without Enter.
        console.keys("Zoe Hart\r").keys("3x").scan(59).key(c.key);
        EXPECT_EQ(run(), SignInOutcome::SignedIn);
        // A new player's greeting stands on row 10, not 12 as for a found one, with the level
        // choice below it.
        EXPECT_EQ(row(10), padded("Zoe Hart has been added. Your total score so far is 0", 80));
        EXPECT_EQ(row(14), padded(std::string(27, ' ') + "Please choose your level", 80));
        EXPECT_EQ(row(16), padded(std::string(32, ' ') + "1) Level 3 - 4", 80));
        EXPECT_EQ(row(17), padded(std::string(32, ' ') + "2) Level 5 - 6", 80));
        EXPECT_EQ(row(25), padded("ESC - exit", 80));
        EXPECT_TRUE(coloursAre(screen(), 16, 33, 33, 15, 1));
        EXPECT_TRUE(coloursAre(screen(), 17, 33, 33, 15, 1));
        EXPECT_TRUE(coloursAre(screen(), 16, 34, 46, 7, 1));
        EXPECT_TRUE(coloursAre(screen(), 14, 28, 51, 7, 1));
        EXPECT_EQ(player.name, "Zoe Hart");
        EXPECT_EQ(player.record, 2);
        EXPECT_EQ(player.level, c.level);
        EXPECT_EQ(player.score, 0.0f);
        EXPECT_EQ(player.done, 0);
        EXPECT_EQ(player.progress, std::string(175, 'X'));
        EXPECT_EQ(readBytes(Roster), rosterRecord("Ann", "", 500, '3') +
                                         rosterRecord("Zoe Hart", "", 0, c.level));
        // The roster outlives the turn, so it is closed before the next one rewrites the file.
        roster.close();
    }
}

// Two children type the same new name at the same moment: while one chooses a level,
// the other's game registers it. The roster ends with one record, which both sign in to;
// a name that by then matches several records is refused as at the prompt.
TEST_F(SignIn, ARegistrationSignsInToTheRecordMadeMeanwhile)
{
    struct Case {
        const char* what;
        std::vector<std::string> meanwhile;  // registered by other games, at level 5-6
        SignInOutcome outcome;
        std::int32_t record;
    };
    // Names are matched by their beginning here too: "zoe hart" finds "Zoe Hart Berg" as well as
    // "Zoe Hart", and having both makes it ambiguous. The record number of the last case is not
    // checked.
    for (const Case& c : {Case{"the same name", {"Zoe Hart"}, SignInOutcome::SignedIn, 2},
                          Case{"a name that it begins", {"Zoe Hart Berg"}, SignInOutcome::SignedIn, 2},
                          Case{"two names that it begins", {"Zoe Hart", "Zoe Hart Berg"},
                               SignInOutcome::NameAgain, 0}}) {
        const std::string ann = rosterRecord("Ann", "", 500, '3');
        writeBytes(Roster, ann);
        std::string others;
        // The action runs at the first poll after Enter, when the name has already been found to
        // be new and the level choice is waiting.
        console.keys("zoe hart\r").then([&] {
            // This roster has a file object of its own, as another game would. It goes out of
            // scope with the action, before the level key is read.
            RecordFile elsewhere;
            PlayerRoster other(elsewhere);
            other.open();
            for (const std::string& name : c.meanwhile) {
                other.addPlayer(name, '5');
                others += rosterRecord(name, "", 0, '5');
            }
        });
        // This asks for level '3', yet the record made meanwhile keeps its '5' and nothing is
        // appended for the typed name.
        console.key('1');
        EXPECT_EQ(run(), c.outcome) << c.what;
        EXPECT_EQ(readBytes(Roster), ann + others) << c.what;
        if (c.outcome == SignInOutcome::SignedIn) {
            EXPECT_EQ(player.record, c.record) << c.what;
            EXPECT_EQ(player.level, '5') << c.what;
            EXPECT_EQ(player.name, "zoe hart") << c.what;
        } else {
            EXPECT_EQ(row(22).substr(0, 67),
                      "Error - More than one entry matching what you have typed was found.");
            EXPECT_EQ(row(14), std::string(80, ' ')) << "the level choice is gone";
        }
        roster.close();
    }
}

TEST_F(SignIn, EscapeAtTheLevelChoiceStartsAfreshWithoutWriting)
{
    // The name is greeted as added before anything is written; the record is stored only after a
    // level is chosen, so leaving here keeps the roster empty.
    console.keys("Zoe\r").key(27);
    EXPECT_EQ(run(), SignInOutcome::FreshStart);
    EXPECT_EQ(sizeOf(Roster), 0);

    // The name is still new.
    console.keys("Zoe\r");
    EXPECT_THROW(run(), InputEnded);
    EXPECT_EQ(row(10), padded("Zoe has been added. Your total score so far is 0", 80));
}

TEST_F(SignIn, EnterOnTheEmptyFieldRegistersTheBlankName)
{
    // An empty field counts as a name of one blank. In the greeting that blank and the space
    // before "has" make the two leading spaces.
    console.keys("\r1");
    EXPECT_EQ(run(), SignInOutcome::SignedIn);
    EXPECT_EQ(row(10), padded("  has been added. Your total score so far is 0", 80));
    EXPECT_EQ(readBytes(Roster), rosterRecord("", "", 0, '3'));
    roster.close();

    // The blank name now finds its own record, so no level is asked for and no second record is
    // made.
    console.keys("\r");
    EXPECT_EQ(run(), SignInOutcome::SignedIn);
    EXPECT_EQ(player.record, 1);
    EXPECT_EQ(player.name, " ");
}

TEST_F(SignIn, ALongNamePushesTheGreetingToTheNextRow)
{
    // 37 columns of name and 45 of greeting make 82, two more than a row holds. The greeting moves
    // down whole, with its leading space, instead of breaking at column 80.
    const std::string name(37, 'w');
    console.keys(name + "\r");
    EXPECT_THROW(run(), InputEnded);
    EXPECT_EQ(row(10), padded(name, 80));
    EXPECT_EQ(row(11), padded(" has been added. Your total score so far is 0", 80));
}

TEST_F(SignIn, ScoresThatNoGameWritesAreStillShown)
{
    struct Case {
        float score;
        const char* shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A score that does not fit its number field is shown with a leading percent sign: 123456
    // gives "%123,456", while 1234 above fits as "1,234". The sign-in succeeds whatever the value.
    for (Case c : {Case{nan, "%NAN"}, Case{inf, "%INF"}, Case{1e30f, "%1E+30"}, Case{123456, "%123,456"}}) {
        writeBytes(Roster, rosterRecord("Kim", "", c.score, '3'));
        console.keys("kim\r");
        EXPECT_EQ(run(), SignInOutcome::SignedIn);
        EXPECT_EQ(row(12), padded(std::string("kim has been found. Your total score so far is ") + c.shown, 80));
        roster.close();
    }
}

TEST_F(SignIn, EscapeClearsTheScreenToBlackClosesTheRosterAndHandsOver)
{
    // The refused name leaves the roster open and an error on row 22, so the Escape that follows
    // has both a file to close and a message to clear.
    writeBytes(Roster, rosterRecord("Ann", "", 0, '3') + rosterRecord("Ann Lee", "", 0, '3'));
    console.keys("ann\r");
    EXPECT_EQ(run(), SignInOutcome::NameAgain);
    ASSERT_TRUE(slot.isOpen());
    console.keys("x").key(27);
    // replaceProcess() cannot return, so the scripted console throws ProcessReplaced where a real
    // one would start the other program. Coming back from run() is therefore a failure.
    try {
        run();
        FAIL() << "the sign-in came back";
    } catch (const testing::ProcessReplaced& replaced) {
        EXPECT_EQ(replaced.path, "./vendora");
    }
    EXPECT_FALSE(slot.isOpen());
    for (int r = 1; r <= TextScreen::Rows; ++r) {
        EXPECT_EQ(row(r), std::string(80, ' ')) << r;
        EXPECT_TRUE(coloursAre(screen(), r, 1, 80, 7, 0));
    }
}

// Through the driver, since only it writes the run-time error report.
TEST_F(SignIn, AMissingCompanionEndsThroughTheReportOnTheClearedScreen)
{
    // Being interactive makes the report wait for a key, which adds the prompt on row 4.
    console.setInteractive(true);
    console.setCompanionMissing(true);
    // The space gets past the title screen, Escape leaves the half-typed name, and the k is left
    // for the report's wait. stepsLeft() at 0 shows that it was taken.
    console.key(' ').keys("ann").key(27).key('k');
    EXPECT_EQ(GameDriver(console).run(), 255);
    ASSERT_EQ(console.acknowledgements.size(), 1u);
    EXPECT_EQ(console.stepsLeft(), 0u);
    EXPECT_EQ(row(1), std::string(80, ' '));
    // The clearing left the cursor on row 1 and the report starts on the row below. Its fixed text
    // takes 45 characters and the address the next 9, four on each side of a colon, so the colon
    // is at index 49 and blanks run from 54. The address itself is not checked.
    const std::string line = row(2);
    EXPECT_EQ(line.substr(0, 45), "File not found in module BRENNOX  at address ");
    EXPECT_EQ(line[49], ':');
    EXPECT_EQ(line.substr(54), std::string(26, ' '));
    EXPECT_EQ(row(3), std::string(80, ' '));
    EXPECT_EQ(row(4), padded("Hit any key to return to system", 80));
    EXPECT_TRUE(coloursAre(screen(), 2, 1, 80, 7, 0));
    EXPECT_TRUE(coloursAre(screen(), 4, 1, 80, 7, 0));
}

}  // namespace
}  // namespace tolvane
