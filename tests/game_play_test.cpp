#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "game/game_driver.h"
#include "scratch_dir.h"
#include "support/game_files.h"
#include "support/lock_probe.h"
#include "support/scripted_console.h"

namespace tolvane {
namespace {

using testing::coloursAre;
using testing::fameRecord;
using testing::mapWithDone;
using testing::numberedBank;
using testing::padded;
using testing::rosterRecord;

const std::string Roster = PlayerRoster::FileName;
const std::string Bank = "bnlvl34.dat";
const std::string Table = "bnlvl34.scr";
const std::string Today = "12-22-2026";
const std::string NamePrompt = "Please enter your name:  ";

// Whole games through the driver, from the title key on.
class GamePlay : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        console.key(' ');
    }

    // Plays until the keys run out.
    void play() { EXPECT_EQ(GameDriver(console).run(), 0); }
    std::string row(int r) const { return console.row(r); }
    const TextScreen& screen() { return console.screen(); }
    std::string record(int n) const { return readBytes(Roster).substr(std::size_t(n - 1) * 212, 212); }

    // How many of this process's descriptors are open on the file.
    int openDescriptorsOn(const std::string& name) const
    {
        const auto target = std::filesystem::weakly_canonical(dir() / name);
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            auto path = std::filesystem::read_symlink(fd.path(), error);
            count += !error && path == target;
        }
        return count;
    }

    testing::ScriptedConsole console;
};

TEST_F(GamePlay, ANewPlayerRegistersAnswersRightAtTheSecondTryAndStops)
{
    writeBytes(Bank, numberedBank(2, "42"));
    // The wrong answer stays in the field and is taken back before the right one.
    console.keys("Zoe\r1").keys("41\r\b\b42\r").key('n');
    play();
    const std::string map = record(1).substr(30, 175);
    EXPECT_TRUE(map == mapWithDone({1}) || map == mapWithDone({2})) << map;
    EXPECT_EQ(readBytes(Roster), rosterRecord("Zoe", map, 450, '3'));

    EXPECT_EQ(row(4).substr(21, 24), "The Tolvane Hall of Fame");
    EXPECT_EQ(row(8), padded("Zoe", 54) + "   450    " + padded(Today, 16));
    EXPECT_EQ(row(21).substr(0, 67), "Congratulations! Your score made the Hall of Fame in position    1 ");
    EXPECT_EQ(row(24), std::string(80, ' '));
    std::string table = fameRecord("Zoe", 450, Today);
    for (int r = 2; r <= 10; ++r)
        table += testing::neverWrittenFameRecord();
    EXPECT_EQ(readBytes(Table), table);
}

// Every store's work waits for another game's lock on its file: the lookup for a
// change, the registration, the save and the Hall of Fame for a reader. A lock held
// past the deadline ends the game through the report, with the file as it was, and
// the line for standard error says that the file stayed locked.
TEST_F(GamePlay, AFileLockedPastTheDeadlineEndsThroughTheReport)
{
    struct Case {
        const char* what;
        const char* file;
        short heldLock;
        const char* keys;
    };
    const std::string roster = rosterRecord("Kim", mapWithDone({}), 500, '3');
    for (const Case& c : {Case{"the lookup", "brennox.ssi", F_WRLCK, "Kim\r"},
                          Case{"the registration", "brennox.ssi", F_RDLCK, "Zoe\r1"},
                          Case{"a save", "brennox.ssi", F_RDLCK, "Kim\r42\r"},
                          Case{"the Hall of Fame", "bnlvl34.scr", F_RDLCK, "Kim\r\x1b"}}) {
        writeBytes(Bank, numberedBank(3, "42"));
        writeBytes(Roster, roster);
        writeBytes(Table, "");
        testing::ScriptedConsole game;
        game.key(' ').keys(c.keys).keys("yyy");
        testing::LockHeldElsewhere held(c.file, c.heldLock);
        GameDriver driver(game, {std::chrono::milliseconds(30), {}});
        EXPECT_EQ(driver.run(), 255) << c.what;
        EXPECT_EQ(driver.failure(), std::string(c.file) + ": stayed locked by another program for 30 ms") << c.what;
        bool reported = false;
        for (int r = 1; r <= 25; ++r)
            reported = reported || game.row(r).starts_with("Permission denied in module BRENNOX  at address ");
        EXPECT_TRUE(reported) << c.what;
        EXPECT_EQ(readBytes(Roster), roster) << c.what;
        EXPECT_EQ(readBytes(Table), "") << c.what;
    }
}

TEST_F(GamePlay, AFoundPlayerGoesOnAndStopsUnderTheWordsTyped)
{
    writeBytes(Bank, numberedBank(4, "42"));
    writeBytes(Roster, rosterRecord("Ann Lee", mapWithDone({1}), 1000, '3'));
    console.keys("ann\r").keys("42\r").key('y').keys("42\r").key('N');
    play();
    const std::string stored = record(1);
    EXPECT_EQ(stored.substr(0, 30), padded("Ann Lee", 30));
    EXPECT_EQ(std::count(stored.begin() + 30, stored.begin() + 205, 'D'), 3);
    EXPECT_EQ(stored[30], 'D');
    EXPECT_EQ(stored.substr(205), encodeSingle(2000) + "  3");
    EXPECT_EQ(row(8), padded("ann", 54) + " 2,000    " + padded(Today, 16));
}

TEST_F(GamePlay, GivingUpTwiceAndLeavingAProblemScoreNothing)
{
    writeBytes(Bank, numberedBank(4, "42"));
    console.keys("Kim\r2");  // level 5 first: no bank, so a message and the Hall of Fame
    console.key('x').key(27);
    console.keys("Lee\r1").keys("1\r2\r3\r4\r5\r").key('y').scan(59).key('Y').keys("4").key(27);
    play();
    const std::string map = record(2).substr(30, 175);
    EXPECT_EQ(std::count(map.begin(), map.end(), 'D'), 2);
    EXPECT_EQ(record(2).substr(205), encodeSingle(0) + "  3");
    EXPECT_EQ(record(1), rosterRecord("Kim", "", 0, '5'));
    EXPECT_EQ(row(21), padded("Sorry. Your score did not make the top ten list.", 80));
    EXPECT_EQ(sizeOf(Table), 0);
    EXPECT_EQ(sizeOf("bnlvl56.dat"), 0) << "the missing bank was created empty";
}

TEST_F(GamePlay, FinishingTheBankCongratulatesAndRetiresThePlayer)
{
    writeBytes(Bank, numberedBank(1, "42"));
    console.keys("Zoe\r1").keys("42\r");
    play();
    EXPECT_EQ(row(8).substr(0, 3), "Zoe");
    EXPECT_EQ(row(24), padded("You have completed all problems in this program. Congratulations!", 80));
    EXPECT_TRUE(coloursAre(screen(), 24, 1, 65, 15, 1));
    EXPECT_EQ(readBytes(Roster), rosterRecord("----------", mapWithDone({1}), 500, '3'));
}

TEST_F(GamePlay, TheNextGameStartsWithoutTheCongratulation)
{
    writeBytes(Bank, numberedBank(1, "42"));
    // The retired name is new again; level 5 has no problems, so its game is short.
    console.keys("Zoe\r1").keys("42\r").key(27).keys("Zoe\r2").key(' ');
    play();
    EXPECT_EQ(row(4).substr(21, 24), "The Tolvane Hall of Fame");
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(readBytes(Roster), rosterRecord("----------", mapWithDone({1}), 500, '3') +
                                     rosterRecord("Zoe", "", 0, '5'));
}

// None of these games costs the child the record: ESC on the only open problem leaves
// it playing, a long name is found again at the next visit, and a Ctrl-L typed into the
// name is not stored, so it never clears the Hall of Fame screen.
TEST_F(GamePlay, ThePlayerOfEachGameIsFoundAgainWithTheRecord)
{
    const std::string longName = "Bartholomew Fitzgerald-Montgomery";
    writeBytes(Bank, numberedBank(1, "42"));
    console.keys("Zoe\r1").key(27).key(27).keys("Zoe\r").key(27).key(27);
    console.keys(longName + "\r1").key(27).key(27).keys(longName + "\r").key(27).key(27);
    console.keys("K\x0c\a\tim\r1").keys("42\r");
    play();
    EXPECT_EQ(readBytes(Roster), rosterRecord("Zoe", "", 0, '3') + rosterRecord(longName, "", 0, '3') +
                                     rosterRecord("----------", mapWithDone({1}), 500, '3'));
    EXPECT_EQ(row(8), padded("Kim", 54) + "   500    " + padded(Today, 16));
    EXPECT_EQ(row(4).substr(21, 24), "The Tolvane Hall of Fame");
    EXPECT_EQ(readBytes(Table).substr(0, 66), fameRecord("Kim", 500, Today));
}

TEST_F(GamePlay, EscapeAtTheLevelChoiceStartsANewGame)
{
    console.keys("Zoe\r").key(27);
    play();
    EXPECT_EQ(row(10), std::string(80, ' '));
    EXPECT_EQ(row(12), padded(NamePrompt, 80));
    EXPECT_EQ(row(25), padded("ESC - exit program", 80));
    EXPECT_EQ(sizeOf(Roster), 0);
}

TEST_F(GamePlay, SeveralMatchesAskAgainUntilOneIsFound)
{
    writeBytes(Bank, numberedBank(2, "42"));
    writeBytes(Roster, rosterRecord("Ann", "", 0, '3') + rosterRecord("Ann Lee", "", 0, '3'));
    console.keys("ann\r").keys("ann lee\r");
    play();
    EXPECT_EQ(row(3).substr(0, 35), "Person currently playing is ann lee");
    EXPECT_EQ(row(22), std::string(80, ' '));
}

TEST_F(GamePlay, AnEmptyBankSaysSoAndEndsTheGame)
{
    writeBytes(Bank, "");
    console.keys("Zoe\r1").key('k').key(27);
    play();
    EXPECT_EQ(row(12), padded(NamePrompt, 80));
    EXPECT_EQ(readBytes(Roster), rosterRecord("Zoe", "", 0, '3'));
    EXPECT_EQ(sizeOf(Table), 0);
}

TEST_F(GamePlay, EscapeAtTheNamePromptHandsOverWithEveryFileClosed)
{
    writeBytes(Bank, numberedBank(2, "42"));
    // ESC during the problem leaves the roster open into the Hall of Fame.
    console.keys("Zoe\r1").key(27).key(27).key(27);
    int openAtHandOver = -1;
    console.onReplaceProcess([&] {
        openAtHandOver = openDescriptorsOn(Roster) + openDescriptorsOn(Bank) + openDescriptorsOn(Table);
    });
    try {
        GameDriver(console).run();
        FAIL() << "the game did not hand over";
    } catch (const testing::ProcessReplaced& replaced) {
        EXPECT_EQ(replaced.path, "./vendora");
    }
    EXPECT_EQ(openAtHandOver, 0);
    for (int r = 1; r <= TextScreen::Rows; ++r)
        EXPECT_TRUE(coloursAre(screen(), r, 1, 80, 7, 0)) << r;
    EXPECT_EQ(row(8), std::string(80, ' '));
}

}  // namespace
}  // namespace tolvane
