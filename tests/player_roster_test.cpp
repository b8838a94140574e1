/*
 * Exercises the file of players, a run of 212-byte records: 30 of name, 175 of progress map with a
 * letter per problem, 4 of score, 2 of filler and 1 of level. The tests write a roster byte by
 * byte, open it, look a name up, then register, load or save by the record number, which counts
 * from 1, and compare the file afterwards. PlayerRoster works through a RecordFile given to it,
 * and two such pairs on the same file stand for two games at once. Locks held elsewhere and
 * file-size limits provoke the failures, after which the stored bytes must be unchanged.
 */
#include "records/player_roster.h"

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <csignal>
#include <optional>
#include <ostream>
#include <set>

#include <gtest/gtest.h>

#include "base/run_time_error.h"
#include "scratch_dir.h"
#include "support/file_size_limit.h"
#include "support/game_files.h"
#include "support/lock_probe.h"

namespace tolvane {
namespace {

using testing::padded;
using testing::ScratchDir;

constexpr const char* Roster = "brennox.ssi";
// The map of a player who has solved nothing: an X for each of the 175 problems.
const std::string NewMap(175, 'X');

std::string record(const std::string& name, const std::string& map = NewMap, float score = 0,
                   char level = '3')
{
    return testing::rosterRecord(name, map, score, level);
}

// A retired player's record has ten hyphens in place of the name, while its map, score and level
// can still hold what was earned.
std::string retired(const std::string& map = NewMap, float score = 0, char level = '3')
{
    return record("----------", map, score, level);
}

class PlayerRosterTest : public ScratchDir {
protected:
    // Must stay declared before roster_, which is built from it.
    RecordFile slot_;
    PlayerRoster roster_{slot_};
};

// Expects the number of records that match and the number of the last one; both are 0 when there
// is none.
struct LookupCase {
    std::string typed;
    int matches;
    std::int32_t last;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.typed); }

class LookupTest : public PlayerRosterTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, MatchesLeadingWholeWords)
{
    // Record numbers follow this order, from Ann as 1 to J\x84rg as 8. The retired record 3 and
    // the record 4 that begins with hyphens are there to be passed over.
    writeBytes(Roster, record("Ann") + record("Ann Lee") + retired() + record("-----Ann") +
                           record("O'Brien-Smith") + record("") +
                           record("abcdefghijklmnopqrstuvwxyz1234") + record("J\x84rg"));
    roster_.open();
    RosterMatch found = roster_.findPlayer(GetParam().typed);
    EXPECT_EQ(found.matches, GetParam().matches);
    EXPECT_EQ(found.last, GetParam().last);
}

// The results are those of comparing the typed text plus one space with the start of the field,
// small letters raised. "ann" fits records 1 and 2. "ann " needs two spaces after the name and
// fits only record 1. "an" meets an n where the space should be, and an empty entry fits the field
// of spaces in record 6.
INSTANTIATE_TEST_SUITE_P(
    Names, LookupTest,
    ::testing::Values(LookupCase{"ann", 2, 2}, LookupCase{"ANN", 2, 2}, LookupCase{"ann lee", 1, 2},
                      LookupCase{"Ann Lee", 1, 2}, LookupCase{"ann ", 1, 1}, LookupCase{"ann l", 0, 0},
                      LookupCase{"anne", 0, 0}, LookupCase{"an", 0, 0},
                      LookupCase{"o'brien-smith", 1, 5}, LookupCase{"o'brien", 0, 0},
                      LookupCase{" ", 1, 6}, LookupCase{"", 1, 6},
                      LookupCase{"abcdefghijklmnopqrstuvwxyz123", 0, 0},
                      // A name that fills the field matches the whole field, or its player
                      // would be registered anew at every visit.
                      LookupCase{"abcdefghijklmnopqrstuvwxyz1234", 1, 7},
                      LookupCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 and more", 1, 7},
                      LookupCase{"abcdefghijklmnopqrstuvwxyz1235", 0, 0},
                      LookupCase{"----------", 0, 0}, LookupCase{"-----ann", 0, 0},
                      LookupCase{"j\x84rg", 1, 8}, LookupCase{"J\x8Erg", 0, 0}));

// The lookup reads in blocks: matches on either side of each block's edge, a retired
// record on one, and an incomplete last record that is never visited.
TEST_F(PlayerRosterTest, LookupFindsMatchesAcrossBlockEdges)
{
    constexpr std::int32_t B = PlayerRoster::LookupBlockRecords;
    const std::int32_t total = 2 * B + 3;
    // The matches sit at the first record, on both sides of the first edge (B and B + 1), just
    // after the second edge, and at the last whole record.
    const std::set<std::int32_t> anns{1, B, B + 1, 2 * B + 1, total};
    std::string content;
    for (std::int32_t i = 1; i <= total; ++i)
        content += anns.contains(i) ? record("Ann") : i == 2 * B ? retired() : record("Filler");
    // 105 bytes take in the whole name field, so this remainder would match "ann" if the lookup
    // visited it.
    content += record("Ann").substr(0, 105);
    writeBytes(Roster, content);

    roster_.open();
    RosterMatch found = roster_.findPlayer("ann");
    EXPECT_EQ(found.matches, int(anns.size()));
    EXPECT_EQ(found.last, total);
    // Of the total, five records are Ann and one is retired; the others are fillers.
    EXPECT_EQ(roster_.findPlayer("filler").matches, total - int(anns.size()) - 1);
}

// Another game in the same directory may register between this lookup and this
// registration; each registration goes after the records there at the moment it writes.
TEST_F(PlayerRosterTest, RegistrationGoesAfterRecordsAddedSinceTheLookup)
{
    // A second slot gives the other roster its own open file, as a second game would have.
    RecordFile otherSlot;
    PlayerRoster other(otherSlot);
    roster_.open();
    other.open();
    ASSERT_EQ(roster_.findPlayer("Ann").matches, 0);
    ASSERT_EQ(other.findPlayer("Bob").matches, 0);
    EXPECT_EQ(other.addPlayer("Bob", '5').record, 1);
    // The lookup saw an empty file, but Bob has since taken record 1. A place remembered from the
    // lookup would overwrite him.
    EXPECT_EQ(roster_.addPlayer("Ann", '3').record, 2);
    EXPECT_EQ(readBytes(Roster), record("Bob", NewMap, 0, '5') + record("Ann"));
    EXPECT_EQ(other.findPlayer("ann").last, 2);
}

TEST_F(PlayerRosterTest, FirstRegistrationCreatesTheRoster)
{
    roster_.open();
    EXPECT_EQ(sizeOf(Roster), 0);
    EXPECT_EQ(roster_.findPlayer("Ann").matches, 0);
    EXPECT_EQ(roster_.addPlayer("Ann", '5').record, 1);
    roster_.close();
    // The score of 0 is four zero bytes, followed by two spaces and the level. The explicit length
    // keeps the zeros from ending the string.
    EXPECT_EQ(readBytes(Roster), "Ann" + std::string(27, ' ') + NewMap +
                                     std::string("\x00\x00\x00\x00\x20\x20", 6) + "5");
}

struct GrowthCase {
    int wholeRecords;
    int partialBytes;
    std::int32_t registered;
    long long lengthAfter;
};

void PrintTo(const GrowthCase& c, std::ostream* out)
{
    *out << c.wholeRecords << " x 212 + " << c.partialBytes << " bytes";
}

class RegistrationTest : public PlayerRosterTest, public ::testing::WithParamInterface<GrowthCase> {};

// An incomplete last record is never looked up; registration goes to count + 1 rounded,
// halves to even, so it either overwrites the incomplete record or completes it.
TEST_P(RegistrationTest, GoesToTheRoundedCountPlusOne)
{
    const GrowthCase& c = GetParam();
    std::string content;
    for (int i = 0; i < c.wholeRecords; ++i)
        content += record("Ann");
    content += record("Ann").substr(0, std::size_t(c.partialBytes));
    writeBytes(Roster, content);

    roster_.open();
    // The incomplete remainder also begins with "Ann", so a count above wholeRecords would mean it
    // had been visited.
    EXPECT_EQ(roster_.findPlayer("ann").matches, c.wholeRecords);
    EXPECT_EQ(roster_.addPlayer("Cy", '3').record, c.registered);
    roster_.close();
    EXPECT_EQ(sizeOf(Roster), c.lengthAfter);

    // A completed record (its gap filled by zero bytes) is a record like any other.
    roster_.open();
    // 1 when the registration went past the incomplete record and so completed it, and 0 when it
    // took that record's place or there was none. For 1 x 212 + 107 bytes it is 3 - 1 - 1 = 1, and
    // that record now matches "ann" too.
    int completed = c.registered - 1 - c.wholeRecords;
    EXPECT_EQ(roster_.findPlayer("ann").matches, c.wholeRecords + completed);
    EXPECT_EQ(roster_.findPlayer("cy").last, c.registered);
}

// With 1 x 212 + 106 bytes the count is 1.5, and 2.5 rounds to 2, which overwrites the remainder.
// With 2 x 212 + 106 it is 2.5, and 3.5 rounds to 4, so the remainder becomes record 3. The length
// afterwards is the registered number times 212.
INSTANTIATE_TEST_SUITE_P(Lengths, RegistrationTest,
                         ::testing::Values(GrowthCase{0, 0, 1, 212}, GrowthCase{1, 0, 2, 424},
                                           GrowthCase{1, 88, 2, 424},    // 300 bytes, count 1.4150944
                                           GrowthCase{1, 105, 2, 424},   // just under half
                                           GrowthCase{1, 106, 2, 424},   // 2.5 rounds to 2
                                           GrowthCase{1, 107, 3, 636},   // just over half
                                           GrowthCase{1, 150, 3, 636},   // 362 bytes
                                           GrowthCase{0, 106, 2, 424},   // 1.5 rounds to 2
                                           GrowthCase{2, 106, 4, 848},   // 3.5 rounds to 4
                                           GrowthCase{0, 100, 1, 212}));

TEST_F(PlayerRosterTest, CompletedRecordKeepsItsBytesAndGetsZeroBytesForTheGap)
{
    std::string partial = record("Bea").substr(0, 150);
    writeBytes(Roster, record("Ann") + partial);
    roster_.open();
    ASSERT_EQ(roster_.addPlayer("Cy", '3').record, 3);
    // Record 2 keeps its 150 bytes and gets 212 - 150 = 62 zero bytes, so that record 3 begins at
    // byte 424.
    EXPECT_EQ(readBytes(Roster).substr(212, 212), partial + std::string(62, '\0'));
}

TEST_F(PlayerRosterTest, SecondRegistrationBeforeReopeningDoesNotOverwriteTheFirst)
{
    roster_.open();
    EXPECT_EQ(roster_.addPlayer("Ann", '3').record, 1);
    EXPECT_EQ(roster_.addPlayer("Bob", '5').record, 2);
    EXPECT_EQ(readBytes(Roster), record("Ann") + record("Bob", NewMap, 0, '5'));
}

// A name of 30 characters or more is stored as its first 30 and found by them, so a
// visit never registers its player anew with nothing done; of several records that
// games left for it, the last is the player's.
TEST_F(PlayerRosterTest, ANameThatFillsTheFieldIsFoundAgain)
{
    const std::string longName = "Bartholomew Fitzgerald-Montgomery";  // 33 characters
    const std::string exactName = "Bartholomew Fitzgerald-Montgom";    // 30 characters
    writeBytes(Roster, record(exactName) + record("Bartholomew") + record(exactName) + retired());
    // The third spelling differs in case and in its 31st character. Neither matters, because the
    // comparison folds capitals and stops at 30.
    for (const std::string& name : {longName, exactName, std::string("BARTHOLOMEW FITZGERALD-MONTGOMx")}) {
        roster_.open();
        RosterMatch found = roster_.findPlayer(name);
        EXPECT_EQ(found.matches, 2) << name;
        EXPECT_EQ(found.last, 3) << name;
        EXPECT_TRUE(found.wholeField) << name;
    }
    // The short name also matches, but by its leading word, so wholeField stays false.
    EXPECT_FALSE(roster_.findPlayer("Bartholomew").wholeField);
    // These 29 characters would have to be followed by a space, and the stored names have an m
    // there.
    EXPECT_EQ(roster_.findPlayer("Bartholomew Fitzgerald-Montgo").matches, 0);

    roster_.open();
    const std::string other = "Wilhelmina Constance Abernathy-Brown";
    ASSERT_EQ(roster_.findPlayer(other).matches, 0);
    std::int32_t added = roster_.addPlayer(other, '3').record;
    EXPECT_EQ(roster_.loadPlayer(added).name, other.substr(0, 30));
    EXPECT_EQ(roster_.findPlayer(other).last, added);
}

TEST_F(PlayerRosterTest, ANameBeginningWithFiveHyphensIsNeverFound)
{
    for (int visit = 0; visit < 2; ++visit) {
        roster_.open();
        ASSERT_EQ(roster_.findPlayer("-----Zed").matches, 0);
        roster_.addPlayer("-----Zed", '3');
        roster_.close();
    }
    // Both visits found nothing and registered, so there are two records for the same name. A name
    // of this form is skipped just as a retired record is.
    EXPECT_EQ(sizeOf(Roster), 2 * 212);
}

TEST_F(PlayerRosterTest, EmptyNameRegistersThirtySpacesAndIsFoundAgain)
{
    roster_.open();
    ASSERT_EQ(roster_.findPlayer(" ").matches, 0);
    roster_.addPlayer(" ", '5');
    // Opens again without a close, as a later visit would, so the name is looked up in what the
    // file holds.
    roster_.open();
    EXPECT_EQ(roster_.findPlayer(" ").last, 1);
    EXPECT_EQ(roster_.loadPlayer(1).name, std::string(30, ' '));
}

TEST_F(PlayerRosterTest, LoadingPassesStoredValuesOnUnchecked)
{
    // The 170 D's are followed by a zero byte, 0xFF, z, X and a space. One of these 175 characters
    // is an X, hence the count of 174 below.
    std::string map = std::string(170, 'D') + std::string("\0\xFFzX ", 5);
    // The four score bytes form a NaN, and zero bytes stand where the two filler spaces usually
    // are. Loading must hand on such values and the unknown level Q without failing.
    std::string odd = std::string(30, '\0') + map + std::string("\x01\x00\xC0\x7F\x00\x00", 6) + "Q";
    writeBytes(Roster, record("Ann Lee", std::string(3, 'D') + std::string(172, 'X'), 1450, '5') + odd);
    roster_.open();

    PlayerRecord ann = roster_.loadPlayer(1);
    EXPECT_EQ(ann.name, padded("Ann Lee", 30));
    EXPECT_EQ(ann.progress, std::string(3, 'D') + std::string(172, 'X'));
    EXPECT_EQ(ann.score, 1450.0f);
    EXPECT_EQ(ann.level, '5');

    PlayerRecord other = roster_.loadPlayer(2);
    EXPECT_EQ(other.name, std::string(30, '\0'));
    EXPECT_EQ(other.progress, map);
    EXPECT_TRUE(std::isnan(other.score));
    EXPECT_EQ(other.level, 'Q');
    EXPECT_EQ(doneCount(other.progress), 174);
}

TEST_F(PlayerRosterTest, SavingMarksTheProblemAndKeepsTheStoredNameAndLevel)
{
    writeBytes(Roster, record("Ann Lee", NewMap, 0, '5') + record("Bob"));
    const std::string name = padded("Ann Lee", 30);
    std::string map = NewMap;
    map[0] = 'D';

    roster_.open();
    RosterMatch found = roster_.findPlayer("ann");  // reads Bob last
    ASSERT_EQ(found.matches, 1);
    // The match carries its own copy of the player's data, although the lookup went on to read
    // Bob's record after it.
    EXPECT_EQ(found.player.name, name);
    // The values are the record number, the name and level expected there, the problem, the points
    // and the number of problems in the bank. Problem 1 marks position 0 of the map.
    SaveResult saved = roster_.saveProgress({found.last, name, '5', 1, 500, 175});
    EXPECT_TRUE(saved.stillTheirs);
    EXPECT_FALSE(saved.retired);
    EXPECT_EQ(saved.stored.progress, map);
    EXPECT_EQ(saved.stored.score, 500.0f);
    EXPECT_EQ(readBytes(Roster), record("Ann Lee", map, 500, '5') + record("Bob"));

    // A save with the buffer holding another record still keeps this record's name.
    map[9] = 'D';
    roster_.loadPlayer(2);
    // Points are added to the score in the file: 500 + 450 = 950. Problem 10 is position 9 of the
    // map.
    roster_.saveProgress({1, name, '5', 10, 450, 175});
    EXPECT_EQ(readBytes(Roster), record("Ann Lee", map, 950, '5') + record("Bob"));

    // A problem that the record marks done already earns nothing a second time.
    saved = roster_.saveProgress({1, name, '5', 10, 300, 175});
    EXPECT_EQ(saved.stored.score, 950.0f);
    EXPECT_EQ(readBytes(Roster), record("Ann Lee", map, 950, '5') + record("Bob"));
}

TEST_F(PlayerRosterTest, RetiredPlayerIsPassedOverAndRegistersAnew)
{
    std::string map(175, 'D');
    writeBytes(Roster, record("Ann", NewMap, 0, '5') + record("Bob"));
    // Leaves problem 175 as the one not done, so the save that follows completes the bank.
    map[174] = 'X';
    writeBytes(Roster, record("Ann", map, 87000, '5') + record("Bob"));
    roster_.open();
    SaveResult saved = roster_.saveProgress({1, padded("Ann", 30), '5', 175, 500, 175});
    EXPECT_TRUE(saved.retired) << "the last problem of the bank";
    map[174] = 'D';
    // The hyphens replace the name, but the full map, the level and the final score of 87000 + 500
    // = 87500 stay in the record.
    EXPECT_EQ(readBytes(Roster), retired(map, 87500, '5') + record("Bob"));

    roster_.open();
    EXPECT_EQ(roster_.findPlayer("ann").matches, 0);
    // The retired record keeps its place, so the new Ann goes after Bob as record 3.
    EXPECT_EQ(roster_.addPlayer("Ann", '3').record, 3);
}

// A file-size limit stands for the full disk: the write past it is refused (EFBIG).
// Another game's lock on the roster is waited for by every lookup and every change,
// and one held past the deadline fails them with the roster unchanged.
TEST_F(PlayerRosterTest, EveryLookupAndChangeWaitsForAnotherGamesLock)
{
    struct Case {
        const char* what;
        short heldLock;
        std::function<void(PlayerRoster&)> work;
    };
    const std::string name = padded("Ann", 30);
    // A lookup shares the roster with other readers, so it takes a write lock to hold it up. The
    // changes need the file to themselves, and a read lock is enough to stop them.
    for (const Case& c : {Case{"lookup", F_WRLCK, [](PlayerRoster& r) { r.findPlayer("Ann"); }},
                          Case{"registration", F_RDLCK, [](PlayerRoster& r) { r.addPlayer("Bob", '3'); }},
                          Case{"save", F_RDLCK, [&](PlayerRoster& r) { r.saveProgress({1, name, '3', 2, 500, 175}); }},
                          Case{"retirement", F_RDLCK, [](PlayerRoster& r) { r.retirePlayer(1); }},
                          Case{"rename", F_RDLCK, [](PlayerRoster& r) { r.renamePlayer(1, "Ann Berg"); }},
                          Case{"reset", F_RDLCK, [](PlayerRoster& r) { r.restartPlayer(1); }},
                          Case{"move", F_RDLCK, [](PlayerRoster& r) { r.movePlayer(1, '5'); }}}) {
        // Written anew for every case, with problem 1 done and problem 2 open, so the save has
        // something to change if it wrongly goes ahead.
        const std::string stored = record("Ann", testing::mapWithDone({1}), 500, '3');
        writeBytes(Roster, stored);
        // The short deadline keeps the test quick, and its 20 ms appear in the expected diagnosis.
        slot_.setLockWaiting({std::chrono::milliseconds(20), {}});
        roster_.open();
        testing::LockHeldElsewhere held(Roster, c.heldLock);
        try {
            c.work(roster_);
            ADD_FAILURE() << c.what << " went ahead while another game held the roster";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.diagnosis(), "brennox.ssi: stayed locked by another program for 20 ms") << c.what;
        }
        EXPECT_EQ(readBytes(Roster), stored) << c.what;
        roster_.close();
    }
}

TEST_F(PlayerRosterTest, FullDiskFailsTheRegistration)
{
    roster_.open();
    EXPECT_EQ(roster_.findPlayer("Ann").matches, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit returns an
    // error that the roster can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    // Lowers the soft limit alone. A process without privileges could not raise the hard one again
    // to restore it.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    // Remains in place if nothing is thrown, so the comparison at the end fails with a message
    // that tells what happened.
    std::string message = "the registration was reported as done";
    try {
        roster_.addPlayer("Ann", '3');
    } catch (const RunTimeError& error) {
        message = error.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Disk full");
}

// A registration that does not fit, the file-size limit standing for a full disk at
// each byte of the new record, fails and leaves the roster as it was: no torn record
// that the name would find at every later sign-in. Once there is room the same name
// registers as the next record and is found.
TEST_F(PlayerRosterTest, ARegistrationThatDoesNotFitLeavesTheRosterAsItWas)
{
    const std::string stored = record("Ann") + record("Bob", testing::mapWithDone({2}), 500);
    writeBytes(Roster, stored);
    // The room runs from 0 to 211 bytes beyond the stored records, always short of a whole record,
    // so the write is cut once at every possible byte.
    for (int room = 0; room < PlayerRoster::RecordLength; ++room) {
        roster_.open();
        std::optional<ErrorCode> failure;
        {
            // The limit lasts for this inner block, so the comparison below and the next opening
            // work without it.
            testing::FileSizeLimit limit(stored.size() + std::size_t(room));
            ASSERT_TRUE(limit.set());
            try {
                roster_.addPlayer("Cy", '5');
            } catch (const RunTimeError& error) {
                failure = error.code();
            }
        }
        EXPECT_EQ(failure, ErrorCode::DiskFull) << room << " bytes of room";
        EXPECT_EQ(readBytes(Roster), stored) << room << " bytes of room";
        roster_.close();
    }
    roster_.open();
    EXPECT_EQ(roster_.findPlayer("Cy").matches, 0);
    Registration cy = roster_.addPlayer("Cy", '5');
    EXPECT_TRUE(cy.added);
    // After 212 failed attempts the name still gets record 3, so none of them left bytes behind
    // that count as a record.
    EXPECT_EQ(cy.record, 3);
    EXPECT_EQ(roster_.findPlayer("cy").last, 3);
    EXPECT_EQ(readBytes(Roster), stored + record("Cy", NewMap, 0, '5'));
}

TEST_F(PlayerRosterTest, DirectoryInPlaceOfTheRosterFailsTheOpen)
{
    ASSERT_EQ(::mkdir(Roster, 0755), 0);
    try {
        roster_.open();
        FAIL() << "opened a directory";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.message(), "Path/File access error");
    }
}

TEST_F(PlayerRosterTest, OpeningClosesWhateverTheSlotHeld)
{
    writeBytes("other.dat", std::string(66, 'o'));
    // The same slot first holds a file with records of another length. Opening the roster has to
    // replace both the file and the length, or the registration would go into other.dat.
    slot_.open("other.dat", 66, {66});
    roster_.open();
    roster_.addPlayer("Ann", '3');
    EXPECT_EQ(readBytes("other.dat"), std::string(66, 'o'));
    EXPECT_EQ(sizeOf(Roster), 212);
    roster_.close();
    // A second close finds nothing open and must do nothing.
    roster_.close();
    EXPECT_FALSE(slot_.isOpen());
}

TEST(DoneCountTest, CountsEveryPositionThatIsNotX)
{
    std::string three = NewMap;
    // The first, a middle and the last position, so a count that misses either end of the map
    // shows up.
    three[0] = three[99] = three[174] = 'D';
    std::string odd = NewMap;
    // A small x and a space both count as done, because the capital X alone means not done.
    odd[5] = 'x';
    odd[6] = ' ';
    EXPECT_EQ(doneCount(NewMap), 0);
    EXPECT_EQ(doneCount(three), 3);
    EXPECT_EQ(doneCount(std::string(175, 'D')), 175);
    EXPECT_EQ(doneCount(odd), 2);
}

TEST(FoldToCapitalsTest, RaisesOnlyTheSmallLettersAToZ)
{
    EXPECT_EQ(foldToCapitals("ann lee"), "ANN LEE");
    EXPECT_EQ(foldToCapitals("azAZ09"), "AZAZ09");
    // These characters stand directly before and after a to z and A to Z in ASCII, so a range that
    // is one too wide would change them.
    EXPECT_EQ(foldToCapitals("`{@["), "`{@[");
    EXPECT_EQ(foldToCapitals("\x84\x81\xE1\xFF"), "\x84\x81\xE1\xFF");
    // The b after the zero byte must be raised too, so folding goes by the string's length and not
    // by a terminator.
    EXPECT_EQ(foldToCapitals(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(foldToCapitals(""), "");
}

}  // namespace
}  // namespace tolvane
