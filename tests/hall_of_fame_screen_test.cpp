/*
 * Visits HallOfFameScreen with scripted keys and checks what is left on the screen, in the table
 * file and in the event lines. A visit offers the player's total to the table, draws the ten ranks
 * and then waits for ESC or F1; a script that runs out during a wait ends it with InputEnded,
 * which leaves the waiting screen to be inspected. Console, header, events and table belong to the
 * fixture, so visits within one test share them, and a later visit meets the ranks an earlier one
 * stored unless the test rewrites the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

#include "game/hall_of_fame_screen.h"
#include "scratch_dir.h"
#include "support/game_files.h"
#include "support/recording_sink.h"
#include "support/scripted_console.h"

namespace tolvane {
namespace {

using testing::coloursAre;
using testing::fameRecord;
using testing::neverWrittenFameRecord;
using testing::padded;

const std::string Table = "bnlvl34.scr";
const std::string Today = "12-22-2026";
const std::string EscRow = "ESC - Exit                      F1 - Reset scores";
const std::string Sorry = "Sorry. Your score did not make the top ten list.";
// Exactly 64 characters with its trailing blanks, so the rank that follows it fills columns 65 to
// 67.
const std::string Congratulations = "Congratulations! Your score made the Hall of Fame in position   ";
const std::string Question = "Are you sure you want to reset the scores? ";
// Laid out like a drawn rank: the name from column 1, the score right-aligned in columns 55 to 60
// and the date from column 65.
const std::string ResetRow = padded(std::string(25, '-'), 54) + "     0    ----------";

class FameScreen : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        // Fixes the day that new entries are stamped with, so that Today can be compared byte for
        // byte.
        console.manualClock().set({2026, 12, 22, 18, 30, 0, 0});
    }

    void visit(const std::string& name, float score, bool allDone = false)
    {
        // Level '3' goes with the table file bnlvl34.scr; a test that needs another level has to
        // build its own player.
        SignedInPlayer player{name, 1, '3', score, 1, std::string(175, 'X')};
        RecordDirectory here;
        // Built anew for a visit, so a test can change resetWhenUnset or the settings file between
        // visits.
        HallResetSetting resetting(here, resetWhenUnset);
        HallOfFameScreen(console, events, header, table, resetting).run(player, allDone);
    }
    void visitToTheEndOfTheKeys(const std::string& name, float score, bool allDone = false)
    {
        // Without an ESC in the script the screen goes on waiting, so InputEnded is the expected
        // end here and not a failure.
        EXPECT_THROW(visit(name, score, allDone), InputEnded);
        EXPECT_FALSE(levelSlot.isOpen()) << "the file is closed while the screen waits";
    }
    std::string row(int r) const { return console.row(r); }
    const TextScreen& screen() { return console.screen(); }

    // A full table of ten ranks with the scores given, names "P1" to "P10".
    static std::vector<std::string> tableOf(const std::vector<float>& scores)
    {
        // The stored date differs from Today, so an entry added by a visit can be told from the
        // ones that were there.
        std::vector<std::string> records;
        for (std::size_t i = 0; i < scores.size(); ++i)
            records.push_back(fameRecord("P" + std::to_string(i + 1), scores[i], "01-02-2025"));
        return records;
    }
    static std::string joined(const std::vector<std::string>& records)
    {
        std::string bytes;
        for (const std::string& r : records)
            bytes += r;
        return bytes;
    }

    testing::ScriptedConsole console;
    testing::RecordingSink sink;
    // Holds a pointer to sink, so sink has to be declared before it.
    GameEvents events{&sink};
    bool resetWhenUnset = true;
    // A day earlier than the clock: a rank dated 12-22-2026 shows that the date comes from the
    // clock and not from the header.
    ScreenHeader header{"12-21-2026"};
    RecordFile levelSlot;
    // Works through levelSlot, which therefore has to be declared first; the tests look at that
    // same slot to see whether the file is closed.
    HallOfFame table{levelSlot};
};

TEST_F(FameScreen, AFirstTotalTopsANewTableInWhite)
{
    visitToTheEndOfTheKeys("Zoe", 450);
    EXPECT_EQ(row(1), padded(header.row1(), 80));
    EXPECT_EQ(row(2), padded(header.row2(), 80));
    EXPECT_EQ(row(4), padded(std::string(21, ' ') + "The Tolvane Hall of Fame", 80));
    EXPECT_TRUE(coloursAre(screen(), 4, 22, 45, 12, 1));
    EXPECT_EQ(row(8), padded("Zoe", 54) + "   450    " + padded(Today, 16));
    EXPECT_TRUE(coloursAre(screen(), 8, 1, 50, 15, 1));
    EXPECT_TRUE(coloursAre(screen(), 8, 55, 60, 15, 1));
    EXPECT_TRUE(coloursAre(screen(), 8, 65, 74, 15, 1));
    // A rank never written shows the NULs of its record in the name and date columns, with a score
    // of 0 between them: 50 + 4 + 6 + 4 + 10 + 6 = 80 columns.
    const std::string empty = std::string(50, '\0') + std::string(4, ' ') + "     0    " + std::string(10, '\0') +
                              std::string(6, ' ');
    // Rank n is drawn on row n + 7, so these are ranks 2 to 10.
    for (int r = 9; r <= 17; ++r) {
        EXPECT_EQ(row(r), empty) << r;
        EXPECT_TRUE(coloursAre(screen(), r, 1, 80, 7, 1));
    }
    EXPECT_EQ(row(21), padded(Congratulations + " 1 ", 80));
    EXPECT_TRUE(coloursAre(screen(), 21, 1, 64, 15, 1));
    EXPECT_TRUE(coloursAre(screen(), 21, 65, 67, 15, 1, true));
    EXPECT_EQ(row(22), std::string(80, ' '));
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(row(25), padded(EscRow, 80));
    EXPECT_TRUE(coloursAre(screen(), 25, 1, 49, 4, 1));

    std::string expected = fameRecord("Zoe", 450, Today);
    // The first entry writes out all ten records, so the file has its full 660 bytes at 66 a
    // record.
    for (int r = 2; r <= 10; ++r)
        expected += neverWrittenFameRecord();
    EXPECT_EQ(readBytes(Table), expected);
}

TEST_F(FameScreen, ANoughtNeverRanksAndLeavesTheFileUnwritten)
{
    visitToTheEndOfTheKeys("Zoe", 0);
    // The total of 0 equals the scores of the unwritten ranks, and a total has to beat a stored
    // score to take its place.
    EXPECT_EQ(row(8).substr(54, 6), "     0");
    EXPECT_TRUE(coloursAre(screen(), 8, 1, 80, 7, 1));
    EXPECT_EQ(row(21), padded(Sorry, 80));
    EXPECT_TRUE(coloursAre(screen(), 21, 1, 48, 4, 1));
    EXPECT_EQ(sizeOf(Table), 0);
}

// A damaged roster record's level byte names no table: its visit claims no rank, since
// none could be stored.
TEST_F(FameScreen, ALevelWithoutATableClaimsNoRank)
{
    // A total of 900 would top an empty table, so the refusal checked below can come from nothing
    // but the level byte.
    SignedInPlayer player{"Zoe", 1, 'Q', 900, 1, std::string(175, 'X')};
    RecordDirectory here;
    HallResetSetting resetting(here, true);
    EXPECT_THROW(HallOfFameScreen(console, events, header, table, resetting).run(player, false), InputEnded);
    EXPECT_EQ(row(8), padded(std::string(50, '\0') + "         0    " + std::string(10, '\0'), 80));
    EXPECT_TRUE(coloursAre(screen(), 8, 1, 80, 7, 1));
    EXPECT_EQ(row(21), padded(Sorry, 80));
    // Not even an empty file may appear for a level that has no table.
    EXPECT_TRUE(std::filesystem::is_empty(dir()));
}

TEST_F(FameScreen, ATotalGoesBelowEqualStoredScores)
{
    const std::vector<float> stored{950, 500, 500, 450, 300, 250, 200, 150, 100, 50};
    struct Case {
        float total;
        int rank;
    };
    // Rank 0 stands for no rank. A total of 500 passes 950 and both stored 500s and lands at 4; 60
    // pushes the last score, 50, out of rank 10; a total of 50 merely equals that last score and
    // stays out.
    for (Case c : {Case{500, 4}, Case{900, 2}, Case{950, 2}, Case{2000, 1}, Case{60, 10}, Case{50, 0}}) {
        writeBytes(Table, joined(tableOf(stored)));
        visitToTheEndOfTheKeys("Ann", c.total);
        std::vector<std::string> expected = tableOf(stored);
        if (c.rank != 0) {
            // The entries from the new rank down move by one and the tenth drops off, so the file
            // keeps its length.
            expected.insert(expected.begin() + (c.rank - 1), fameRecord("Ann", c.total, Today));
            expected.pop_back();
            EXPECT_EQ(row(21), padded(Congratulations + " " + std::to_string(c.rank) + " ", 80)) << c.total;
            EXPECT_TRUE(coloursAre(screen(), 7 + c.rank, 1, 50, 15, 1));
            EXPECT_EQ(row(7 + c.rank).substr(0, 3), "Ann");
        } else {
            EXPECT_EQ(row(21), padded(Sorry, 80));
        }
        EXPECT_EQ(readBytes(Table), joined(expected)) << c.total;
        for (int rank = 1; rank <= 10; ++rank) {
            // White marks the new entry alone. With rank 0 no row is skipped, so all ten must be
            // in the plain colour.
            if (rank != c.rank) {
                EXPECT_TRUE(coloursAre(screen(), 7 + rank, 1, 80, 7, 1)) << c.total;
            }
        }
    }
}

TEST_F(FameScreen, ResettingAsksFirstAndNoPutsTheScreenBack)
{
    const std::string stored = joined(tableOf({950, 500, 500, 450, 300, 250, 200, 150, 100, 50}));
    // "Y" and ";" while waiting do nothing; ESC and F1 do nothing at the question.
    writeBytes(Table, stored);
    // F1 arrives as scan code 59, and 59 is also the character code of ";", so the screen has to
    // tell a scan code from a typed character. The script ends with the question still open.
    console.key('Y').key(';').scan(59).key(27).scan(59);
    visitToTheEndOfTheKeys("Ann", 460);
    // The question takes the key line and the message off the screen but leaves the ranks drawn.
    EXPECT_EQ(row(25), std::string(80, ' '));
    EXPECT_TRUE(coloursAre(screen(), 25, 1, 51, 7, 1));
    EXPECT_EQ(row(21), std::string(80, ' '));
    EXPECT_EQ(row(22), padded(Question, 80));
    EXPECT_TRUE(coloursAre(screen(), 22, 1, 79, 6, 1));
    EXPECT_EQ(row(11), padded("Ann", 54) + "   460    " + padded(Today, 16));

    // The first visit stored its 460. Without a fresh table the second 460 would go below it, at
    // rank 5 instead of 4.
    writeBytes(Table, stored);
    console.scan(59).key('n');
    visitToTheEndOfTheKeys("Ann", 460);
    EXPECT_EQ(row(25), padded(EscRow, 80));
    EXPECT_EQ(row(22), std::string(80, ' '));
    EXPECT_TRUE(coloursAre(screen(), 22, 1, 78, 7, 1));
    EXPECT_EQ(row(21), padded(Congratulations + " 4 ", 80));
    EXPECT_TRUE(coloursAre(screen(), 21, 65, 67, 15, 1, true));
    // Records are 66 bytes long and ranks count from 1, so rank 4 begins at byte 198.
    EXPECT_EQ(readBytes(Table).substr(3 * 66, 66), fameRecord("Ann", 460, Today));
}

TEST_F(FameScreen, AResetWritesResetEntriesAndTheVisitGoesOn)
{
    // An eleventh record lies beyond the ten ranks; a reset must leave its bytes alone.
    writeBytes(Table, joined(tableOf({950, 500, 500, 450, 300, 250, 200, 150, 100, 50})) +
                          fameRecord("Eleventh", 1, "01-01-2001"));
    // Resets the table, then opens the question again and declines it, so the screen must return
    // to the reset ranks and not to the earlier ones.
    console.scan(59).key('y').scan(59).key('N');
    visitToTheEndOfTheKeys("Ann", 600, true);
    for (int r = 8; r <= 17; ++r) {
        EXPECT_EQ(row(r), padded(ResetRow, 80)) << r;
        EXPECT_TRUE(coloursAre(screen(), r, 1, 80, 7, 1));
    }
    // The congratulation is not put back after the reset, since the rank it named is gone.
    EXPECT_EQ(row(21), std::string(80, ' '));
    EXPECT_EQ(row(22), std::string(80, ' '));
    EXPECT_EQ(row(24), padded("You have completed all problems in this program. Congratulations!", 80));
    EXPECT_TRUE(coloursAre(screen(), 24, 1, 65, 15, 1));
    EXPECT_EQ(row(25), padded(EscRow, 80));
    // 25 dashes and 25 blanks fill the name field; with the four-byte score, two blanks and the
    // ten-character date that makes 66 bytes.
    std::string resetRecord = std::string(25, '-') + std::string(25, ' ') + encodeSingle(0) + "  " +
                              std::string(10, '-');
    std::string expected;
    for (int r = 1; r <= 10; ++r)
        expected += resetRecord;
    EXPECT_EQ(readBytes(Table), expected + fameRecord("Eleventh", 1, "01-01-2001"));

    // Again, then ESC ends the visit.
    console.scan(59).key('Y').key(27);
    // Ann's 600 beats the zeros and is stored at first, so the reset has something to wipe. This
    // visit returns by ESC, without InputEnded.
    visit("Ann", 600);
    EXPECT_EQ(console.stepsLeft(), 0u);
    EXPECT_EQ(readBytes(Table).substr(0, 660), expected);
}

// The class's setting: without a file it is as the game was started; a file that is
// used says; one that anybody else could have written is not used.
TEST_F(FameScreen, TheClassSaysWhetherF1ResetsTheTable)
{
    struct Case {
        const char* what;
        const char* settings;  // nullptr: no file
        mode_t mode;
        bool whenUnset;
        bool resets;
    };
    // Where the file is used, whenUnset is the opposite of the expected result, so the outcome
    // shows which of the two decided. Mode 0646 lets others write, so that "off" is ignored and
    // the starting value holds.
    for (const Case& c : {Case{"no file", nullptr, 0, true, true},
                          Case{"no file, started with it off", nullptr, 0, false, false},
                          Case{"off", "hall-reset off\n", 0644, true, false},
                          Case{"on, started with it off", "hall-reset on\n", 0644, false, true},
                          Case{"off, but anyone may change the file", "hall-reset off\n", 0646, true, true},
                          Case{"off, with comments, blanks and CRLF",
                               "# the class\r\n\r\n  hall-reset \t off  \r\nfuture-setting 3\r\n", 0600, true,
                               false},
                          Case{"a value that is neither", "hall-reset maybe\n", 0644, false, false},
                          Case{"the last line that says wins", "hall-reset off\nhall-reset on\n", 0644, false,
                               true}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(ClassSettings::FileName);
        if (c.settings != nullptr) {
            writeBytes(ClassSettings::FileName, c.settings);
            // Set explicitly, because the mode of a newly created file depends on the umask, and
            // the mode decides whether the file is used.
            std::filesystem::permissions(ClassSettings::FileName, std::filesystem::perms(c.mode));
        }
        resetWhenUnset = c.whenUnset;
        // The sink gathers lines across visits, so without this a case would also see the lines of
        // the cases before it.
        sink.lines.clear();
        writeBytes(Table, joined(tableOf({950, 500, 500, 450, 300, 250, 200, 150, 100, 50})));
        // With the reset off both keys must be ignored, and the visit still ends at the same wait.
        console.scan(59).key('y');
        visitToTheEndOfTheKeys("Ann", 600);
        const std::string stored = readBytes(Table);
        // The visit stores Ann at rank 2 before any key is read, so her name is missing afterwards
        // exactly when the reset took place.
        EXPECT_EQ(stored.find("Ann") == std::string::npos, c.resets);
        if (c.resets) {
            EXPECT_EQ(sink.lines, (std::vector<std::string>{"rank 2", "wait hall f1=reset", "wait reset", "reset 3",
                                                            "wait hall f1=reset"}));
            EXPECT_EQ(row(25), padded(EscRow, 80));
        } else {
            EXPECT_EQ(sink.lines, (std::vector<std::string>{"rank 2", "wait hall"}));
            EXPECT_EQ(row(25), padded("ESC - Exit", 80));
            EXPECT_TRUE(coloursAre(screen(), 25, 1, 10, 4, 1));
            EXPECT_EQ(row(21), padded(Congratulations + " 2 ", 80)) << "F1 opened the question";
        }
    }
}

// A teacher who takes the reset away while the question is asked has the last word.
TEST_F(FameScreen, ASettingChangedDuringTheQuestionCountsAtTheAnswer)
{
    const std::string stored = joined(tableOf({950, 500, 500, 450, 300, 250, 200, 150, 100, 50}));
    writeBytes(Table, stored);
    // The file appears between F1 and "y": the question opens under the starting value, true, and
    // the answer finds "off". The later F1 and "y" must then do nothing.
    console.scan(59)
        .then([] {
            writeBytes(ClassSettings::FileName, "hall-reset off\n");
            std::filesystem::permissions(ClassSettings::FileName, std::filesystem::perms(0644));
        })
        .key('y')
        .scan(59)
        .key('y');
    visitToTheEndOfTheKeys("Ann", 600);
    EXPECT_NE(readBytes(Table).find("Ann"), std::string::npos) << "the table was reset";
    // The last wait no longer offers F1, so the setting was read again after the answer.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"rank 2", "wait hall f1=reset", "wait reset", "wait hall"}));
    EXPECT_EQ(row(25), padded("ESC - Exit", 80));
    EXPECT_EQ(row(22), std::string(80, ' '));
}

TEST_F(FameScreen, ANameLongerThanTheFieldShowsWholeAndIsStoredCut)
{
    // 60 characters, ten more than the stored field. On the screen they run over the score columns
    // 55 to 60 and stop short of the date at column 65.
    const std::string name = std::string(50, 'a') + "bcdefghijk";
    visitToTheEndOfTheKeys(name, 300);
    EXPECT_EQ(row(8), name + "    " + padded(Today, 16));
    EXPECT_TRUE(coloursAre(screen(), 8, 51, 60, 15, 1));
    EXPECT_EQ(readBytes(Table).substr(0, 66), fameRecord(name.substr(0, 50), 300, Today));
    EXPECT_EQ(row(9).substr(0, 50), std::string(50, '\0'));

    visitToTheEndOfTheKeys("Bo", 100);
    // The next visit draws the entry from the file, where the name was cut to 50, so the score can
    // be seen again.
    EXPECT_EQ(row(8), std::string(50, 'a') + "       300    " + padded(Today, 16));
}

TEST_F(FameScreen, ScoresThatNoGameWritesAreDrawnWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Deliberately out of order, with 99,999 above 100,000, and holding values that do not compare
    // like ordinary scores.
    writeBytes(Table, joined(tableOf({inf, 1e30f, nan, 99999, 100000, 0, 0, 0, 0, -3})));
    visitToTheEndOfTheKeys("Ann", 450);
    EXPECT_EQ(row(8).substr(54, 6), "%INF  ");
    EXPECT_EQ(row(9).substr(54, 7), "%1E+30 ");
    EXPECT_EQ(row(10).substr(54, 6), "%NAN  ");
    // Six characters just fill the score field. 100,000 needs seven, so it is drawn whole behind a
    // "%" and runs past the field.
    EXPECT_EQ(row(11).substr(54, 6), "99,999");
    EXPECT_EQ(row(12).substr(54, 8), "%100,000");
    // NaN is passed over: the total ranks below 99,999 and 100,000.
    EXPECT_EQ(row(13).substr(0, 3), "Ann");

    // The NaN total has only to reach the wait without harm; the rows checked after the loop are
    // those of the infinite total.
    for (float total : {nan, inf}) {
        writeBytes(Table, "");
        visitToTheEndOfTheKeys("Kim", total);
    }
    EXPECT_EQ(row(8).substr(0, 3), "Kim");
    EXPECT_EQ(row(8).substr(54, 4), "%INF");
}

TEST_F(FameScreen, TheSameTotalTwiceIsListedTwice)
{
    visitToTheEndOfTheKeys("Ann", 450);
    visitToTheEndOfTheKeys("Ann", 450);
    EXPECT_EQ(row(21), padded(Congratulations + " 2 ", 80));
    const std::string bytes = readBytes(Table);
    // Two records of 66 bytes: the same name, score and day are not merged, and the later one goes
    // below.
    EXPECT_EQ(bytes.substr(0, 132), fameRecord("Ann", 450, Today) + fameRecord("Ann", 450, Today));
}

}  // namespace
}  // namespace tolvane
