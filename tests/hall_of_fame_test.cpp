/*
 * Exercises a table of ten places, each a name, a score and a date, kept in one file per level as
 * fixed records of 66 bytes: 50 of name, 4 of score, 2 spaces and 10 of date. A typical test
 * writes such a file itself, loads a level by its code, asks rankOf for a place, inserts there,
 * saves, and compares the raw bytes of the file. load and resetAll open the file and lock it,
 * insertAt changes the entries in memory, save writes them, and close lets the lock go. Later
 * tests cover a disk without room, a file unlinked while its lock is awaited, and a level that has
 * no table.
 */
#include "records/hall_of_fame.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "support/file_size_limit.h"
#include "support/game_files.h"
#include "support/lock_probe.h"

namespace tolvane {
namespace {

using testing::ScratchDir;

constexpr const char* Table = "bnlvl34.scr";
const std::string NeverWritten = testing::neverWrittenFameRecord();

std::string entry(const std::string& name, float score, const std::string& date = "03-14-1994")
{
    return testing::fameRecord(name, score, date);
}

// What a reset leaves in a place: 25 hyphens that the record pads with spaces to 50, a score of 0
// and a date of ten hyphens.
std::string resetEntry()
{
    return entry(std::string(25, '-'), 0, std::string(10, '-'));
}

// Names the records "Player 1", "Player 2" and so on by position, so a test can tell where an
// entry moved. It writes as many records as it is given scores, and fewer than ten make a short
// file.
std::string tableOf(std::initializer_list<float> scores)
{
    std::string content;
    int place = 0;
    for (float score : scores)
        content += entry("Player " + std::to_string(++place), score);
    return content;
}

class HallOfFameTest : public ScratchDir {
protected:
    // Must stay declared before table_, which is built from it: members are constructed in the
    // order of their declaration.
    RecordFile slot_;
    HallOfFame table_{slot_};
};

struct RankCase {
    float total;
    int rank;
};

// GoogleTest finds this by its argument's type and prints the total for a failing case, where it
// would otherwise dump the struct's bytes.
void PrintTo(const RankCase& c, std::ostream* out) { *out << c.total; }

class RankTest : public HallOfFameTest, public ::testing::WithParamInterface<RankCase> {};

TEST_P(RankTest, FirstRankWithAStrictlyLowerScore)
{
    // Equal scores keep the earlier place. A total of 500 passes 950 and both 500s and takes rank
    // 4, before 450; 450 itself goes to rank 5, before the first 0.
    writeBytes(Table, tableOf({950, 500, 500, 450, 0, 0, 0, 0, 0, 0}));
    table_.load('3');
    EXPECT_EQ(table_.rankOf(GetParam().total), GetParam().rank);
}

// Rank 0 means no place. Totals of 0 and -50 find no lower score among the zeros, and NaN compares
// false with everything, so it gets no place either.
INSTANTIATE_TEST_SUITE_P(Totals, RankTest,
                         ::testing::Values(RankCase{500, 4}, RankCase{900, 2}, RankCase{950, 2},
                                           RankCase{951, 1}, RankCase{450, 5}, RankCase{50, 5},
                                           RankCase{0, 0}, RankCase{-50, 0},
                                           RankCase{std::numeric_limits<float>::quiet_NaN(), 0}));

TEST_F(HallOfFameTest, FullTableOfHigherScoresTakesNoRankAndStaysUnwritten)
{
    const std::string content = tableOf({900, 900, 800, 800, 700, 700, 600, 600, 500, 500});
    writeBytes(Table, content);
    table_.load('3');
    // The tenth score equals the total, and a tie does not displace the entry that is there.
    EXPECT_EQ(table_.rankOf(500), 0);
    table_.close();
    EXPECT_EQ(readBytes(Table), content);
}

TEST_F(HallOfFameTest, MissingFileGetsTheFirstEntryAndNineNeverWrittenOnes)
{
    table_.load('3');
    // Loading a missing file creates it empty, and its places read as zero bytes with a score of
    // 0. That is why 450 ranks first below.
    EXPECT_EQ(sizeOf(Table), 0);
    EXPECT_EQ(table_.entry(10).name, std::string(50, '\0'));
    EXPECT_EQ(table_.entry(10).date, std::string(10, '\0'));
    ASSERT_EQ(table_.rankOf(450), 1);
    table_.insertAt(1, "Ann Lee", 450, "05-06-2024");
    table_.save();
    table_.close();

    std::string expected = entry("Ann Lee", 450, "05-06-2024");
    for (int rank = 2; rank <= 10; ++rank)
        expected += NeverWritten;
    EXPECT_EQ(readBytes(Table), expected);
}

TEST_F(HallOfFameTest, InsertionMovesTheLowerEntriesDown)
{
    writeBytes(Table, tableOf({1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}));
    table_.load('3');
    // 850 is beaten by 1000 and 900, so it takes rank 3. Player 3 with 800 moves to rank 4, Player
    // 9 with 200 ends at rank 10, and Player 10 with 100 drops out.
    table_.insertAt(table_.rankOf(850), "Ann", 850, "01-02-2025");
    EXPECT_EQ(table_.entry(3).name, "Ann");
    EXPECT_EQ(table_.entry(3).score, 850.0f);
    EXPECT_EQ(table_.entry(4).name, entry("Player 3", 0).substr(0, 50));
    EXPECT_EQ(table_.entry(10).score, 200.0f);
    table_.save();
    std::string expected = tableOf({1000, 900}) + entry("Ann", 850, "01-02-2025");
    // The moved players keep their names and scores: place 3 gives 1100 - 300 = 800, and place 9
    // gives 200.
    for (int place = 3; place <= 9; ++place)
        expected += entry("Player " + std::to_string(place), float(1100 - 100 * place));
    EXPECT_EQ(readBytes(Table), expected);
}

TEST_F(HallOfFameTest, TenthRankReplacesOnlyTheLastEntry)
{
    const std::string content = tableOf({1000, 900, 800, 700, 600, 500, 400, 300, 200, 100});
    writeBytes(Table, content);
    table_.load('3');
    ASSERT_EQ(table_.rankOf(150), 10);
    table_.insertAt(10, "Bob", 150, "12-31-1999");
    table_.save();
    // The first nine records, 9 * 66 = 594 bytes, must come back unchanged.
    EXPECT_EQ(readBytes(Table), content.substr(0, 9 * 66) + entry("Bob", 150, "12-31-1999"));
}

TEST_F(HallOfFameTest, LongNameIsStoredAsItsFirstFiftyCharacters)
{
    const std::string longName(64, 'N');
    table_.load('3');
    table_.insertAt(1, longName, 500, "05-06-2024");
    // The entry in memory still has its 64 characters; the cut to 50 shows in the file after the
    // save.
    EXPECT_EQ(table_.entry(1).name, longName);
    table_.save();
    EXPECT_EQ(readBytes(Table).substr(0, 66), std::string(50, 'N') + encodeSingle(500) + "  05-06-2024");
}

TEST_F(HallOfFameTest, ResetWritesTenResetEntries)
{
    // Three records are stored but ten are expected afterwards, so the reset has to lengthen the
    // file as well as overwrite it.
    writeBytes(Table, tableOf({1000, 900, 800}));
    table_.resetAll('3');
    EXPECT_EQ(table_.entry(1).name, std::string(25, '-') + std::string(25, ' '));
    EXPECT_EQ(table_.entry(10).date, "----------");
    table_.close();
    std::string expected;
    for (int rank = 1; rank <= 10; ++rank)
        expected += resetEntry();
    EXPECT_EQ(readBytes(Table), expected);

    table_.load('3');
    // Reset entries score 0, so any positive total such as 50 takes the first place.
    EXPECT_EQ(table_.rankOf(50), 1);
}

TEST_F(HallOfFameTest, ShortAndLongFilesKeepWhatTheyHold)
{
    // Three and a half records: the half record is completed with zero bytes.
    std::string content = tableOf({900, 800, 700}) + entry("Half", 600).substr(0, 33);
    writeBytes(Table, content);
    table_.load('3');
    EXPECT_EQ(table_.entry(1).name, entry("Player 1", 0).substr(0, 50));
    EXPECT_EQ(table_.entry(1).date, "03-14-1994");
    // The file holds 3 * 66 + 33 = 231 bytes. Entry 4 therefore has 33 stored bytes of name and 17
    // zero bytes, and its score, which lies wholly past the end, reads as 0.
    EXPECT_EQ(table_.entry(4).name, entry("Half", 0).substr(0, 33) + std::string(17, '\0'));
    EXPECT_EQ(table_.entry(4).score, 0.0f);
    EXPECT_EQ(table_.entry(5).name, std::string(50, '\0'));

    // Records after the tenth are never touched.
    std::string beyond = entry("Eleventh", 5000) + "tail";
    writeBytes(Table, tableOf({900, 800, 700, 600, 500, 400, 300, 200, 100, 50}) + beyond);
    table_.load('3');
    table_.insertAt(table_.rankOf(1000), "Ann", 1000, "05-06-2024");
    table_.save();
    EXPECT_EQ(readBytes(Table).substr(660), beyond);
}

TEST_F(HallOfFameTest, OddStoredScoresAreKeptAndNeverCrash)
{
    // The length is passed explicitly because these bytes contain zeros, at which a plain C string
    // would end.
    const std::string nan = std::string("\x01\x00\xC0\x7F", 4);
    const std::string infinity = std::string("\x00\x00\x80\x7F", 4);
    std::string content = tableOf({1.0e30f}) + std::string(50, 'a') + nan + "  " + std::string(10, 'b') +
                          std::string(50, 'c') + infinity + "  " + std::string(10, 'd');
    writeBytes(Table, content);
    table_.load('3');
    EXPECT_EQ(table_.entry(1).score, 1.0e30f);
    EXPECT_TRUE(std::isnan(table_.entry(2).score));
    EXPECT_TRUE(std::isinf(table_.entry(3).score));
    // 5000 is not above 1e30 or infinity, and a comparison with NaN is false, so the first lower
    // score is the zero of the empty fourth place.
    EXPECT_EQ(table_.rankOf(5000), 4);
    EXPECT_EQ(table_.rankOf(std::numeric_limits<float>::infinity()), 1);
    table_.insertAt(4, "Ann", 5000, "05-06-2024");
    table_.save();
    EXPECT_EQ(readBytes(Table).substr(0, 3 * 66), content);
}

// A level code without a table ranks nothing, so its screen never congratulates on a
// place that is not stored.
TEST_F(HallOfFameTest, LevelWithoutATableRanksAndWritesNothing)
{
    table_.load('7');
    EXPECT_EQ(table_.entry(1).name, std::string(50, '\0'));
    EXPECT_EQ(table_.rankOf(100), 0);
    table_.insertAt(1, "Ann", 100, "05-06-2024");
    table_.save();
    table_.resetAll('7');
    table_.close();
    EXPECT_TRUE(std::filesystem::is_empty(dir()));
}

// Games ending at once each rank and rewrite the whole table: it is locked from the
// read to the close, and so is a reset.
TEST_F(HallOfFameTest, TheTableIsLockedFromLoadOrResetUntilClose)
{
    using testing::lockSeenBy;
    writeBytes(Table, "");
    int other = ::open(Table, O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    table_.load('3');
    // A read lock can share with other read locks, so meeting a write lock here shows that the
    // table is held exclusively even before anything is written.
    EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_WRLCK);
    table_.insertAt(1, "Ann", 100, "05-06-2024");
    table_.save();
    EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_WRLCK);
    table_.close();
    // The probe now asks for a write lock, which would conflict with a lock of either kind, so
    // F_UNLCK means that nothing is left.
    EXPECT_EQ(lockSeenBy(other, F_WRLCK), F_UNLCK);
    table_.resetAll('3');
    EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_WRLCK);
    table_.load('3');  // a load straight after keeps one lock, on the new open
    EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_WRLCK);
    table_.close();
    EXPECT_EQ(lockSeenBy(other, F_WRLCK), F_UNLCK);
    ::close(other);
}

// A table that does not fit, the file-size limit standing for a full disk, fails with
// Disk full and leaves the file as the visit found it: one that was missing is missing
// again, so no empty file stands where the entry was lost; one that was there keeps
// its bytes, also those the write had already put over.
struct UnfittingTable {
    const char* what;
    std::optional<std::string> stored;  // none: no file
    std::size_t room;                   // the length the file may reach
    bool reset;                         // resetAll instead of a ranked save
};

void PrintTo(const UnfittingTable& c, std::ostream* out) { *out << c.what; }

class UnfittingTableTest : public HallOfFameTest, public ::testing::WithParamInterface<UnfittingTable> {};

TEST_P(UnfittingTableTest, FailsAndLeavesTheFileAsItWas)
{
    const UnfittingTable& c = GetParam();
    if (c.stored)
        writeBytes(Table, *c.stored);
    // Stays empty when nothing is thrown, so a save or reset that wrongly reports success fails
    // the comparison with DiskFull.
    std::optional<ErrorCode> failure;
    {
        testing::FileSizeLimit limit(c.room);
        ASSERT_TRUE(limit.set());
        try {
            if (c.reset) {
                table_.resetAll('3');
            } else {
                table_.load('3');
                table_.insertAt(1, "Ann", 5000, "05-06-2024");
                table_.save();
            }
        } catch (const RunTimeError& error) {
            failure = error.code();
        }
    }
    table_.close();
    EXPECT_EQ(failure, ErrorCode::DiskFull);
    if (c.stored)
        EXPECT_EQ(readBytes(Table), *c.stored);
    else
        EXPECT_FALSE(std::filesystem::exists(Table));
}

// A whole table takes 660 bytes, so each of these limits stops the write. Room for 100 bytes cuts
// it inside the second record. With 400, the three stored records (198 bytes) can be overwritten
// and the file can grow before the write fails, so the old bytes have to be put back and the
// length cut again.
INSTANTIATE_TEST_SUITE_P(
    Files, UnfittingTableTest,
    ::testing::Values(UnfittingTable{"missing", std::nullopt, 0, false},
                      UnfittingTable{"missing, room for part", std::nullopt, 100, false},
                      UnfittingTable{"missing, reset", std::nullopt, 300, true},
                      UnfittingTable{"empty", std::string(), 0, false},
                      UnfittingTable{"three records", tableOf({900, 800, 700}), 400, false},
                      UnfittingTable{"three records, reset", tableOf({900, 800, 700}), 400, true}));

// A game that waited for the table while another's first write failed, and so took its
// empty file away again, opens the name anew: the entry goes to the file that has it.
TEST_F(HallOfFameTest, ATableRemovedWhileItsLockWasAwaitedIsOpenedAgain)
{
    writeBytes(Table, "");
    bool removed = false;
    slot_.setLockWaiting({std::chrono::seconds(1), [&](int fd, int command, struct ::flock* request) {
                              // Unlinks the file just before the first lock request goes through,
                              // so that lock is granted on a file that no longer has a name. The
                              // flag limits this to one time; otherwise each reopening would lose
                              // its file again.
                              if (!removed && request->l_type != F_UNLCK) {
                                  removed = true;
                                  ::unlink(Table);
                              }
                              return ::fcntl(fd, command, request);
                          }});
    table_.load('3');
    table_.insertAt(1, "Ann", 100, "05-06-2024");
    table_.save();
    table_.close();
    EXPECT_TRUE(removed);
    EXPECT_EQ(readBytes(Table).substr(0, 66), entry("Ann", 100, "05-06-2024"));
}

TEST_F(HallOfFameTest, EachLevelRanksInItsOwnFile)
{
    writeBytes("bnlvl34.scr", tableOf({950, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    writeBytes("bnlvl56.scr", tableOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    table_.load('5');
    // Shows that the other file is read: against the 950 in bnlvl34.scr a total of 500 would rank
    // second.
    EXPECT_EQ(table_.rankOf(500), 1);
    table_.insertAt(1, "Ann", 500, "05-06-2024");
    table_.save();
    table_.close();
    EXPECT_EQ(readBytes("bnlvl34.scr"), tableOf({950, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(readBytes("bnlvl56.scr").substr(0, 66), entry("Ann", 500, "05-06-2024"));
}

TEST_F(HallOfFameTest, InsertionOutsideTheTableIsIgnored)
{
    table_.load('5');
    // Rank 0 is what rankOf answers when there is no place, so its result can go straight to
    // insertAt without a check. Rank 11 lies just past the last place.
    table_.insertAt(0, "Ann", 100, "05-06-2024");
    table_.insertAt(11, "Bob", 100, "05-06-2024");
    for (int rank = 1; rank <= 10; ++rank)
        EXPECT_EQ(table_.entry(rank).name, std::string(50, '\0'));
}

}  // namespace
}  // namespace tolvane
