/*
 * Tests the bank tool from its command line down to the bytes of the bank file. Banks come from
 * two sides: problem sources run through the tool's build, and records put together byte by byte
 * where a source could not express the content. The tests then compare the file's bytes, the
 * returned status and the text written to the two output streams. Many of them run in steps on the
 * same few file names, so a later step depends on what an earlier one left on disk.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bank/bank_comparison.h"
#include "bank/bank_dumper.h"
#include "bank/bank_inspector.h"
#include "bank/bank_tool.h"
#include "bank/bank_writer.h"
#include "bank/marked_players.h"
#include "base/run_time_error.h"
#include "console/code_page.h"
#include "scratch_dir.h"
#include "support/game_files.h"
#include "support/source_texts.h"
#include "sources/bank_image.h"
#include "sources/source_checker.h"

namespace tolvane {
namespace {

using testing::joined;
using testing::replaced;
using testing::ScratchDir;
using testing::Sound;

// A bank written straight as bytes, to reach what no sound source can hold.
std::string record(const std::vector<std::string>& lines, const std::string& field)
{
    std::string bytes;
    // 21 lines of 79 columns make 1659 bytes, and the answer's 20 bring the record to the 1679 the
    // tests below count with. Lines not given come out blank, and lines past the 21st are dropped.
    for (std::size_t k = 0; k < 21; ++k) {
        std::string line = k < lines.size() ? lines[k] : "";
        // Pads a short line with blanks and cuts a long one, so the next line starts at its fixed
        // offset.
        line.resize(79, ' ');
        bytes += line;
    }
    std::string answer = field;
    answer.resize(20, ' ');
    return bytes + answer;
}

// Gives the file tests a shared source and a way to run the tool inside the test process, with its
// output caught in strings.
class BankFileTest : public ScratchDir {
protected:
    // Seven problems: Sound and six more. Between them they hold box-drawing characters, a
    // fraction, times, and a letter with a reason in place of a check. The answers 12 and 4:15
    // each occur twice, so the fixture also covers problems that share an answer. Tests below rely
    // on the count and the order.
    static std::string fixtureSource()
    {
        return Sound + "\n" +
               "problem\ntopic: tables\n|\n|   ┌──────┬─────┐\n|   │ Day  │ Cups│\n|   └──────┴─────┘\n"
               "|   How many cups?\nanswer: 12\ncheck: 5 + 7\n\n"
               "problem\ntopic: fractions\n|\n|   What is half of 3/4? Write the fraction like 1/2.\n"
               "answer: 3/8\ncheck: 3/4 / 2\n\n"
               "problem\ntopic: time\n|\n|   The film starts at 2:50 and lasts 85 minutes.\n"
               "|   When does it end? Write the time like 3:05.\nanswer: 4:15\ncheck: 2 x 60 + 50 + 85\n\n"
               "problem\ntopic: time\n|\n|   The bus leaves at 4:00 and the trip takes 15 minutes.\n"
               "|   When does it arrive? Write the time like 3:05.\nanswer: 4:15\ncheck: 4 x 60 + 15\n\n"
               "problem\ntopic: letters\n|\n|   Which letter comes after A?\nanswer: B\nreason: the alphabet\n\n"
               "problem\ntopic: adding\n|\n|   Add 7 and 5. Just the number, please.\nanswer: 12\ncheck: 7 + 5\n";
    }

    // Each call overwrites the strings passed in, so a test can reuse one and still see only the
    // last run's output. A stream that is not asked for is dropped.
    static BankToolStatus tool(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr)
    {
        std::ostringstream o, e;
        BankToolStatus status = runBankTool(args, o, e);
        if (out) *out = o.str();
        if (err) *err = e.str();
        return status;
    }
};

// Four problems with stories of their own, and a fifth to add or put in.
const std::vector<std::string> Stories = {
    "problem\ntopic: t\n|\n|   Ann has 3 apples and gets 4 more from her aunt.\n|   How many apples has she now?\n"
    "answer: 7\ncheck: 3 + 4\n",
    "problem\ntopic: t\n|\n|   Ben has 5 pears and eats 2 of them.\n|   How many pears are left?\nanswer: 3\ncheck: 5 - 2\n",
    "problem\ntopic: t\n|\n|   A box holds 6 rows of 4 eggs.\n|   How many eggs are in the box?\nanswer: 24\n"
    "check: 6 x 4\n",
    "problem\ntopic: t\n|\n|   A ribbon 90 cm long is cut into 3 equal pieces.\n|   How long is each piece in cm?\n"
    "answer: 30\ncheck: 90 / 3\n",
    "problem\ntopic: t\n|\n|   The school bus seats 48 children.\n|   How many seats do 2 buses have?\nanswer: 96\n"
    "check: 48 x 2\n",
};

std::string storiesSource(const std::vector<std::string>& stories)
{
    std::string text;
    for (const std::string& story : stories) text += story + "\n";
    return text;
}

// The problems are taken whatever the checker's diagnostics say, which the case with the same
// problem twice needs.
BankImage imageOf(const std::vector<std::string>& stories)
{
    // Bytes as a bank may hold them, a problem twice too, which no source builds.
    CheckedSource checked = checkProblemSource(storiesSource(stories));
    BankImage image;
    for (const Problem& problem : checked.problems) {
        // Blank-padded to the 20 bytes an answer takes up in the file.
        std::string field = problem.answer;
        field.resize(20, ' ');
        image.records.push_back({problem, field});
    }
    return image;
}

// One comparison of an old bank with a new source. Each displacement is the old place and then the
// new one, counted from 1, with 0 for a problem that is gone: {3, 2} moved from third to second,
// {2, 0} is no longer there.
struct PlaceCase {
    const char* name;
    std::vector<std::string> old;
    std::vector<std::string> now;
    std::vector<Displacement> displaced;
};

// Only old problems are ever listed, so one that is added or mended in place gives no entry. A
// mended problem must still be known as the same one, and a new one in its place must not be taken
// for it.
TEST(BankComparisonTest, FindsTheOldProblemsThatMoveOrGo)
{
    const std::string& a = Stories[0];
    const std::string& b = Stories[1];
    const std::string& c = Stories[2];
    const std::string& d = Stories[3];
    const std::string& e = Stories[4];
    // Two phrases change while the rest stays, so this must still match b, both in its old place
    // and after a swap.
    std::string mendedB = replaced(replaced(b, "eats 2 of them", "gives 2 of them to Cleo"), "left?", "left for Ben?");
    std::string mendedC = replaced(replaced(c, "6 rows", "6 rows"), "answer: 24\ncheck: 6 x 4", "answer: 25\ncheck: 6 x 4 + 1");
    // Most of its words are b's, but not the ones that tell problems apart.
    std::string sameWay = "problem\ntopic: t\n|\n|   Cleo has 9 plums and gives 4 of them away.\n"
                          "|   How many plums are left?\nanswer: 5\ncheck: 9 - 4\n";
    // Taking out b shows how one change spreads: b itself gives {2, 0}, and c and d behind it move
    // up as {3, 2} and {4, 3}. In the last case the one copy left is matched with the first old
    // copy, so the second counts as gone.
    const std::vector<PlaceCase> cases = {
        {"the same", {a, b, c, d}, {a, b, c, d}, {}},
        {"one added at the end", {a, b, c, d}, {a, b, c, d, e}, {}},
        {"text and answer mended in place", {a, b, c, d}, {a, mendedB, mendedC, d}, {}},
        {"none before", {}, {a, b}, {}},
        {"two swapped", {a, b, c, d}, {b, a, c, d}, {{1, 2}, {2, 1}}},
        {"two swapped and one of them mended", {a, b, c, d}, {mendedB, a, c, d}, {{1, 2}, {2, 1}}},
        {"one taken out", {a, b, c, d}, {a, c, d}, {{2, 0}, {3, 2}, {4, 3}}},
        {"one moved to the end", {a, b, c, d}, {a, c, d, b}, {{2, 4}, {3, 2}, {4, 3}}},
        {"one replaced by another", {a, b, c, d}, {a, e, c, d}, {{2, 0}}},
        {"one replaced by another told the same way", {a, b, c, d}, {a, sameWay, c, d}, {{2, 0}}},
        {"the last ones taken out", {a, b, c, d}, {a, b}, {{3, 0}, {4, 0}}},
        {"a problem twice before, once now", {a, a}, {a}, {{2, 0}}},
    };
    for (const PlaceCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        // The old side is a bank image and the new side a checked source, so the two are compared
        // across their different origins.
        EXPECT_EQ(displacedProblems(imageOf(pc.old), checkProblemSource(storiesSource(pc.now)).problems), pc.displaced);
    }
}

// Runs in steps on one bank: a refused build, the same build with --renumber, then a build that
// moves nothing and needs no option.
TEST_F(BankFileTest, BuildRefusesToMoveTheProblemsOfAnExistingBankUnlessRenumbering)
{
    writeBytes("level.txt", storiesSource({Stories[0], Stories[1], Stories[2]}));
    ASSERT_EQ(tool({"build", "level.txt", "bank.dat"}), BankToolStatus::Ok);
    std::string before = readBytes("bank.dat");

    // The first two stories change places and the third gives way to another: two moved and one
    // gone, three in all.
    writeBytes("level.txt", storiesSource({Stories[1], Stories[0], Stories[3]}));
    std::string err;
    EXPECT_EQ(tool({"build", "level.txt", "bank.dat"}, nullptr, &err), BankToolStatus::Faults);
    EXPECT_EQ(readBytes("bank.dat"), before);
    EXPECT_NE(err.find("bank.dat: problem 1 (\"Ann has 3 apples and gets 4 more from he...\") is now problem 2, "
                       "at level.txt:9\n"
                       "bank.dat: problem 2 (\"Ben has 5 pears and eats 2 of them.\") is now problem 1, at level.txt:1\n"
                       "bank.dat: problem 3 (\"A box holds 6 rows of 4 eggs.\") is gone from level.txt\n"
                       "tolvane-bank: 3 problems of bank.dat would move or go (2 moved, 1 gone): no bank "
                       "written.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("or build with --renumber, which costs"), std::string::npos) << err;

    // The same source as in the refused build, so the option alone makes the difference.
    EXPECT_EQ(tool({"build", "--renumber", "level.txt", "bank.dat"}, nullptr, &err), BankToolStatus::Ok);
    EXPECT_NE(err.find("3 problems of bank.dat renumbered (2 moved, 1 gone; --renumber)"), std::string::npos) << err;
    EXPECT_NE(err.find("bank.dat is named as no level's bank, so no child's marks stand on it"), std::string::npos)
        << err;
    EXPECT_EQ(readBytes("bank.dat").size(), 3u * 1679u);
    EXPECT_NE(readBytes("bank.dat"), before);

    // Mended in place and added at the end: built without a word.
    writeBytes("level.txt", storiesSource({Stories[1], replaced(Stories[0], "aunt", "uncle"), Stories[3], Stories[4]}));
    EXPECT_EQ(tool({"build", "level.txt", "bank.dat"}, nullptr, &err), BankToolStatus::Ok);
    EXPECT_EQ(err, "");
    EXPECT_EQ(readBytes("bank.dat").size(), 4u * 1679u);
    // The option belongs to build, so with check it is a usage error and not a fault of the
    // source.
    EXPECT_EQ(tool({"check", "--renumber", "level.txt"}), BankToolStatus::Usage);

    // A file that cannot be a bank, such as a roster named by mistake, is kept.
    std::string roster(3 * 212, 'x');
    writeBytes("brennox.ssi", roster);
    // 636 bytes are three times 212 and no multiple of 1679. --renumber permits moving problems,
    // but not writing over a file that is no bank.
    EXPECT_EQ(tool({"build", "--renumber", "level.txt", "brennox.ssi"}, nullptr, &err), BankToolStatus::Faults);
    EXPECT_NE(err.find("brennox.ssi is 636 bytes, not a whole number of 1679-byte records, so it is no bank"),
              std::string::npos)
        << err;
    EXPECT_EQ(readBytes("brennox.ssi"), roster);
    // Zero bytes are a whole number of records, namely none, so there is nothing to protect and
    // the build goes ahead without an option.
    writeBytes("empty.dat", "");
    EXPECT_EQ(tool({"build", "level.txt", "empty.dat"}), BankToolStatus::Ok);
}

// Problems that no word but the common ones ties to each other.
std::string shellsSource(const std::vector<int>& which)
{
    // The numbers in `which` index this list, so they must lie between 0 and 9.
    static const char* const Names[] = {"Ana", "Ben", "Cleo", "Dev", "Eli", "Fay", "Gus", "Hana", "Ivo", "Jun"};
    std::string text;
    for (int k : which) {
        // Each k gives its own name and numbers. For k = 3, Dev has 10 + 21 = 31 shells and finds
        // 5 more, which makes the answer 36.
        const int found = 10 + 7 * k;
        text += "problem\ntopic: t\n|\n|   " + std::string(Names[k]) + " has " + std::to_string(found) +
                " shells and finds " + std::to_string(k + 2) + " more.\n|   How many shells now?\nanswer: " +
                std::to_string(found + k + 2) + "\ncheck: " + std::to_string(found) + " + " + std::to_string(k + 2) +
                "\n\n";
    }
    return text;
}

// Dropping the first and the last two of ten problems touches every old one: seven move up by a
// place and three are gone. Five are named and the other five are only counted.
TEST_F(BankFileTest, ManyProblemsThatWouldMoveAreSummedUpWithTheFirstFiveNamed)
{
    writeBytes("level.txt", shellsSource({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(tool({"build", "level.txt", "bank.dat"}), BankToolStatus::Ok);
    writeBytes("level.txt", shellsSource({1, 2, 3, 4, 5, 6, 7}));
    std::string err;
    EXPECT_EQ(tool({"build", "level.txt", "bank.dat"}, nullptr, &err), BankToolStatus::Faults);
    // rfind from position 0 returns 0 only when the output starts with this text, so nothing may
    // be printed before it.
    EXPECT_EQ(err.rfind("bank.dat: problem 1 (\"Ana has 10 shells and finds 2 more.\") is gone from level.txt\n"
                        "bank.dat: problem 2 (\"Ben has 17 shells and finds 3 more.\") is now problem 1, at level.txt:1\n"
                        "bank.dat: problem 3 (\"Cleo has 24 shells and finds 4 more.\") is now problem 2, at level.txt:9\n"
                        "bank.dat: problem 4 (\"Dev has 31 shells and finds 5 more.\") is now problem 3, at level.txt:17\n"
                        "bank.dat: problem 5 (\"Eli has 38 shells and finds 6 more.\") is now problem 4, at level.txt:25\n"
                        "bank.dat: and 5 more\n"
                        "tolvane-bank: 10 problems of bank.dat would move or go (7 moved, 3 gone): no bank written.\n",
                        0),
              0u)
        << err;

    // Five or fewer are all named, with no line for more.
    writeBytes("level.txt", shellsSource({0, 1, 2, 3, 4, 5, 6, 7, 9, 8}));
    // Only the last two are swapped. The search for "more" with a newline right behind it cannot
    // hit the quoted stories, where a full stop follows the word.
    EXPECT_EQ(tool({"build", "level.txt", "bank.dat"}, nullptr, &err), BankToolStatus::Faults);
    EXPECT_EQ(err.find("more\n"), std::string::npos) << err;
    EXPECT_NE(err.find("tolvane-bank: 2 problems of bank.dat would move or go (2 moved, 0 gone)"), std::string::npos)
        << err;
}

// After a renumbering the done marks of the children stand for other problems. The test checks
// that the tool finds the roster beside the bank, names the children concerned and leaves the
// roster file itself unchanged.
TEST_F(BankFileTest, ARenumberingBuildNamesTheChildrenWithMarksAndTheCommandThatStartsThemOver)
{
    // Hides the record() above within this test: here a record is a child's roster entry, not a
    // problem.
    auto record = [](const std::string& name, const std::vector<int>& done, char level) {
        return testing::rosterRecord(name, testing::mapWithDone(done), 450.0f * float(done.size()), level);
    };
    // Only Ann and Dee O'Hara are to be named for level 3-4. Bo has nothing done, Cy is at the
    // other level, and the fourth entry, with dashes for a name, has marks but is not reported.
    // Dee is still record 5, since entries that are passed over keep their numbers.
    const std::string roster = record("Ann", {1, 2, 4}, '3') + record("Bo", {}, '3') + record("Cy", {1}, '5') +
                               record("----------", {1, 2}, '3') + record("Dee O'Hara", {5}, '3');
    // An empty roster means that no roster file is written for the row.
    struct Row {
        std::string name;
        std::string bank;
        std::string roster;
        std::string notice;  // what follows the renumbering line
    };
    // The bank's file name decides the level, bnlvl34.dat for 3-4 and bnlvl56.dat for 5-6, and its
    // folder decides which roster is read and what follows --dir in the printed command.
    const std::vector<Row> table = {
        {"marks beside the bank", "bnlvl34.dat", roster,
         "tolvane-bank: 2 children have done marks on level 3-4, which now stand on other problems:\n"
         "  record 1  Ann  (3 done)\n"
         "  record 5  Dee O'Hara  (1 done)\n"
         "Start them over at this level with:\n"
         "  tolvane-class reset --dir . --level 3-4 --all\n"},
        {"a directory the shell must be kept from reading", "it's $(here)/bnlvl34.dat", roster,
         "  tolvane-class reset --dir 'it'\\''s $(here)' --level 3-4 --all\n"},
        {"marks only at the other level", "bnlvl56.dat", record("Ann", {1, 2, 4}, '3'),
         "tolvane-bank: no child in . has a done mark on level 5-6, so no marks need clearing\n"},
        {"no roster", "bnlvl34.dat", "",
         "tolvane-bank: no child in . has a done mark on level 3-4, so no marks need clearing\n"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path bank(row.bank);
        // A bare file name has an empty parent path, so the current directory has to be put in for
        // it.
        const std::filesystem::path folder = bank.has_parent_path() ? bank.parent_path() : ".";
        std::filesystem::create_directories(folder);
        const std::string rosterFile = (folder / "brennox.ssi").string();
        // Three of the rows share the current directory, so a roster left by an earlier row would
        // spoil the one that expects none.
        std::filesystem::remove(rosterFile);
        if (!row.roster.empty()) writeBytes(rosterFile, row.roster);
        writeBytes("level.txt", storiesSource({Stories[0], Stories[1], Stories[2]}));
        // Without this the last row would meet the bank of the first, whose first two problems are
        // swapped, and its plain build would be refused.
        std::filesystem::remove(bank);
        ASSERT_EQ(tool({"build", "level.txt", row.bank}), BankToolStatus::Ok);
        writeBytes("level.txt", storiesSource({Stories[1], Stories[0], Stories[2]}));
        std::string err;
        ASSERT_EQ(tool({"build", "--renumber", "level.txt", row.bank}, nullptr, &err), BankToolStatus::Ok) << err;
        // Only the end is compared, as the line about the renumbering itself comes before the
        // notice.
        EXPECT_TRUE(err.ends_with(row.notice)) << err;
        if (!row.roster.empty()) {
            EXPECT_EQ(readBytes(rosterFile), row.roster);  // only read
        }

        // A build that keeps every place leaves the marks alone and says nothing of them.
        ASSERT_EQ(tool({"build", "level.txt", row.bank}, nullptr, &err), BankToolStatus::Ok);
        EXPECT_EQ(err, "");
    }
}

// Inside single quotes the shell expands nothing, but a single quote ends them. It is therefore
// written as a closing quote, an escaped quote and an opening one, which turns it's into
// 'it'\''s'. Control characters are given as octal escapes: newline, 10, is \012 and escape, 27,
// is \033. The empty text needs a pair of quotes to be a word at all.
TEST(ShellWord, QuotesOnlyWhatTheShellWouldReadOtherwise)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"play", "play"},
        {"/srv/tolvane/class-4b", "/srv/tolvane/class-4b"},
        {".", "."},
        {"", "''"},
        {"Class 4B", "'Class 4B'"},
        {"it's", "'it'\\''s'"},
        {"$(rm -rf ~); `x` *", "'$(rm -rf ~); `x` *'"},
        {"a\nb\x1b", "'a'$'\\012''b'$'\\033'''"},
    };
    for (const auto& [text, word] : table) EXPECT_EQ(shellWord(text), word) << text;
}

// Pins the file layout by offsets: record n, counted from 0, starts at n x 1679, its line k at 79
// x k from there, and its answer at 1659.
TEST_F(BankFileTest, BuildWritesTheRecordsByteExact)
{
    CheckedSource checked = checkProblemSource(fixtureSource());
    ASSERT_TRUE(checked.sound()) << joined(checked.diagnostics);
    writeBankFile(checked.problems, "bank.dat");
    std::string bytes = readBytes("bank.dat");
    ASSERT_EQ(bytes.size(), 7u * 1679u);
    EXPECT_EQ(bytes.substr(0, 79), std::string(79, ' '));
    std::string second = "  Priya buys a comic for $3.75 and a pencil for $1.40.";
    EXPECT_EQ(bytes.substr(79, 79), second + std::string(79 - second.size(), ' '));
    EXPECT_EQ(bytes.substr(1659, 20), "5.15                ");
    // The box-drawing characters become one byte each in the DOS code page: DA for the corner, C4
    // for each of the six strokes and C2 for the junction. With the two leading blanks that makes
    // ten bytes.
    EXPECT_EQ(bytes.substr(1679 + 79, 10), "  \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC2");
    EXPECT_EQ(bytes.substr(2 * 1679 + 1659, 20), "3/8                 ");
    EXPECT_EQ(bytes.substr(3 * 1679 + 1659, 20), "4:15                ");
    auto perms = std::filesystem::status("bank.dat").permissions();
    EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
}

// A bank holds neither topics nor checks, so the dumped text may differ from the fixture. What has
// to agree is the bytes of the two banks.
TEST_F(BankFileTest, BuildDumpBuildGivesTheSameBytes)
{
    writeBytes("level.txt", fixtureSource());
    std::string err;
    ASSERT_EQ(tool({"build", "level.txt", "first.dat"}, nullptr, &err), BankToolStatus::Ok) << err;
    DumpedSource dumped = dumpBank(readBankFile("first.dat"), "first.dat");
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(dumped.faults.empty()) << dumped.faults.front();
    writeBytes("dumped.txt", dumped.text);
    ASSERT_EQ(tool({"build", "dumped.txt", "second.dat"}, nullptr, &err), BankToolStatus::Ok) << err << dumped.text;
    EXPECT_EQ(readBytes("second.dat"), readBytes("first.dat"));
}

TEST_F(BankFileTest, BuildRefusesAFaultySourceAndKeepsTheOldBank)
{
    writeBytes("bank.dat", "old bank");
    // The newline in the search text picks the check line and not the price in the story, where a
    // full stop follows 1.40. The check then gives 3.75 + 1.50 = 5.25 while the answer still says
    // 5.15.
    writeBytes("level.txt", replaced(Sound, "1.40\n", "1.50\n"));
    std::string err;
    EXPECT_EQ(tool({"build", "level.txt", "bank.dat"}, nullptr, &err), BankToolStatus::Faults);
    EXPECT_NE(err.find("level.txt:7: the check gives 5.25"), std::string::npos) << err;
    EXPECT_NE(err.find("no bank written"), std::string::npos) << err;
    EXPECT_EQ(readBytes("bank.dat"), "old bank");
}

// A write that breaks off must leave the old bank as it was and no other file beside it.
TEST_F(BankFileTest, FailedWriteLeavesNoHalfBank)
{
    writeBytes("bank.dat", "old bank");
    std::vector<Problem> problems = checkProblemSource(fixtureSource()).problems;
    // A file size limit makes the second record's write fail part-way.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the writer can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The first record's 1679 bytes fit below the limit, and the second would end at 3358. Only
    // the soft limit is lowered, since an ordinary process could not raise the hard one again.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(writeBankFile(problems, "bank.dat"), RunTimeError);
    // Set back before the remaining checks. The expectation above does not leave the test when it
    // fails, so this line is reached either way.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readBytes("bank.dat"), "old bank");
    // Counts what is in the directory: the old bank alone, so a partly written file under another
    // name would show up here.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir())) ++files;
    EXPECT_EQ(files, 1);
}

// Each case puts one flawed record behind a sound one and looks for the wording of its mark.
TEST_F(BankFileTest, ShowMarksWhatAPlayerCouldNeverTypeOrSee)
{
    struct ShowCase {
        const char* name;
        std::string record;
        const char* mark;
    };
    // Neighbouring bytes with the same code share one mark with a range of columns. In the case
    // with zero bytes, 12 is followed by 18 zeros that fill the 20-byte field, hence columns 3 to
    // 20. The literal with \xFF is split because the b after it would otherwise be read as another
    // hex digit.
    const std::vector<ShowCase> cases = {
        {"small letters", record({"", "  Which sound?"}, "Baa"), "answer, columns 2 to 3: the small letter a"},
        {"untypeable", record({"", "  How warm?"}, "20\xF8"), "answer, column 3: code 248 cannot be typed"},
        {"zero bytes after the answer", record({"", "  Sum?"}, std::string("12") + std::string(18, '\0')),
         "answer, columns 3 to 20: code 0 cannot be typed"},
        {"blank inside", record({"", "  Sum?"}, "12 3"), "takes its first 3 bytes"},
        {"blank first", record({"", "  Sum?"}, " 12"), "a blank first can never be typed"},
        {"empty answer", record({"", "  Sum?"}, ""), "the answer is empty"},
        {"beep in a line", record({"", "  Ding\x07 dong"}, "7"), "line 2, column 7: code 7 is not shown: it beeps"},
        {"carriage return in a line", record({"", "  a\rb"}, "7"), "line 2, column 4: code 13 is not shown: it breaks"},
        {"cursor codes", record({"", "  \x1C\x1C\x1C"}, "7"), "line 2, columns 3 to 5: code 28 is not shown"},
        {"no-break space", record({"", "  a\xFF" "b"}, "7"), "line 2, column 4: code 255 shows as a blank"},
        {"line 1 not blank", record({"Hello", "  Sum?"}, "7"), "line 1, column 1: line 1 is not blank"},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first record shows an example with two decimal places, so its own decimal answer
        // draws no mark.
        writeBytes("bank.dat", record({"", "  A sound problem, like 4.50."}, "4.75") + c.record);
        std::string out, err;
        EXPECT_EQ(tool({"show", "bank.dat", "2"}, &out, &err), BankToolStatus::Faults) << out;
        DumpedSource dumped = dumpBank(readBankFile("bank.dat"), "bank.dat");
        bool found = false;
        // One record may have several faults, so the expected wording may stand in any of them.
        for (const std::string& fault : dumped.faults) found = found || fault.find(c.mark) != std::string::npos;
        EXPECT_TRUE(found) << dumped.text;
        EXPECT_NE(dumped.text.find("# not as stored: "), std::string::npos);
        // Asked for a single problem, show judges that one: the flawed neighbour does not make
        // problem 1 faulty.
        EXPECT_EQ(tool({"show", "bank.dat", "1"}), BankToolStatus::Ok);
    }
}

TEST_F(BankFileTest, ShowPutsEachMarkUnderItsColumn)
{
    writeBytes("bank.dat", record({"", "  Ding\x07"}, "7a"));
    std::string out;
    EXPECT_EQ(tool({"show", "bank.dat"}, &out), BankToolStatus::Faults);
    EXPECT_NE(out.find("problem 1 of 1\n"), std::string::npos) << out;
    // The beep code appears as a bullet, so the line keeps its width: 6 characters, the bullet and
    // 72 blanks are 79. The caret has 10 blanks before it, 4 for the line number and bar and 6 for
    // the columns before the seventh.
    EXPECT_NE(out.find(" 2 |  Ding\u2022" + std::string(72, ' ') + "|\n          ^ column 7: code 7 is not shown: it beeps\n"),
              std::string::npos)
        << out;
    // Here the caret stands after 9 blanks, 8 for the label and 1 for the digit. The line with the
    // field gives the stored bytes in hex, 37 and 61 for 7a and then the padding.
    EXPECT_NE(out.find("answer: 7a\n         ^ column 2: the small letter a"), std::string::npos) << out;
    EXPECT_NE(out.find("field:  37 61 20 20"), std::string::npos) << out;
}

// Show writes what the player sees, so codes 0 and 255 are blanks; dump writes each
// code's own glyph, so that building the text back finds them (0 has none: it is ␀).
TEST_F(BankFileTest, ShowWritesBlankCodesAsBlanksAndDumpAsTheirGlyphs)
{
    // The zero byte is added as a character, because a string literal given to std::string would
    // end at it.
    writeBytes("bank.dat", record({"", std::string("  a\xFF") + '\0' + "b"}, std::string("7") + '\0'));
    std::string out;
    EXPECT_EQ(tool({"show", "bank.dat"}, &out), BankToolStatus::Faults);
    // Codes 255 and 0 take up a blank each, so the b stays in column 6, and 73 more blanks fill
    // the 79.
    EXPECT_NE(out.find(" 2 |  a  b" + std::string(73, ' ') + "|\n"), std::string::npos) << out;
    EXPECT_NE(out.find("answer: 7 \n"), std::string::npos) << out;
    DumpedSource dumped = dumpBank(readBankFile("bank.dat"), "bank.dat");
    EXPECT_NE(dumped.text.find("|   a\u00A0\u2400b\n"), std::string::npos) << dumped.text;
    EXPECT_NE(dumped.text.find("answer: 7\u2400\n"), std::string::npos) << dumped.text;
}

// Covers marks that concern the file as a whole: a broken length, too many problems and none at
// all.
TEST_F(BankFileTest, ShowMarksTheShapeOfTheWholeBank)
{
    std::string sound = record({"", "  A sound problem."}, "7");
    writeBytes("bank.dat", sound + sound.substr(0, 100));
    std::string out;
    EXPECT_EQ(tool({"show", "bank.dat"}, &out), BankToolStatus::Faults);
    // 1679 + 100 = 1779 bytes, and 1779 / 1679 is the 1.0595592 in the message.
    EXPECT_NE(out.find("! the file is 1779 bytes, not a whole number of 1679-byte records: the game counts 1.0595592 problems"),
              std::string::npos)
        << out;

    std::string many;
    // One problem more than the 175 places.
    for (int n = 1; n <= 176; ++n) many += record({"", "  Problem " + std::to_string(n)}, std::to_string(n));
    writeBytes("bank.dat", many);
    // Problem 175 has a place of its own, yet the status is still Faults, because the mark on the
    // whole bank is given whichever problem is asked for.
    EXPECT_EQ(tool({"show", "bank.dat", "175"}, &out), BankToolStatus::Faults);
    EXPECT_NE(out.find("! the bank holds 176 problems, more than the 175"), std::string::npos) << out;
    EXPECT_EQ(tool({"show", "bank.dat", "176"}, &out), BankToolStatus::Faults);
    EXPECT_NE(out.find("! problem 176 lies past the 175 places"), std::string::npos) << out;

    writeBytes("bank.dat", "");
    // An empty file is a fault to show, although build accepts one as the file to write over.
    EXPECT_EQ(tool({"show", "bank.dat"}, &out), BankToolStatus::Faults);
    EXPECT_NE(out.find("! the bank holds no problem"), std::string::npos) << out;
}

TEST_F(BankFileTest, DumpNamesWhatTheSourceCannotBuildBack)
{
    std::string sound = record({"", "  Add 3 and 4."}, "7");
    // A decimal answer without an example, and the same text twice: the bank holds
    // them, but a source with them does not build.
    writeBytes("bank.dat", sound + record({"", "  Halve 3."}, "1.5") + sound);
    DumpedSource dumped = dumpBank(readBankFile("bank.dat"), "bank.dat");
    // Exactly two faults: of the two equal texts only the later, problem 3, is named, and the
    // first counts as sound.
    ASSERT_EQ(dumped.faults.size(), 2u) << dumped.text;
    EXPECT_NE(dumped.faults[0].find("problem 2: the answer 1.5 is a decimal with 1 place"), std::string::npos);
    EXPECT_NE(dumped.faults[1].find("problem 3: the same screen text"), std::string::npos);

    // The ten bytes after the first record are the start of another that is not complete. The dump
    // leaves them out and says so.
    writeBytes("bank.dat", sound + sound.substr(0, 10));
    dumped = dumpBank(readBankFile("bank.dat"), "bank.dat");
    ASSERT_EQ(dumped.faults.size(), 2u);
    EXPECT_NE(dumped.faults[1].find("incomplete last record is not written"), std::string::npos);
}

// Three problems with the answer 7 each get a check of their own. Adding 0 x 2 or 0 x 3 changes
// the text of the check but not its value, and the first keeps the plain 7.
TEST_F(BankFileTest, DumpKeepsSharedAnswersApartInTheirChecks)
{
    writeBytes("bank.dat", record({"", "  Add 3 and 4."}, "7") + record({"", "  Add 2 and 5."}, "7") +
                               record({"", "  Add 1 and 6."}, "7"));
    DumpedSource dumped = dumpBank(readBankFile("bank.dat"), "bank.dat");
    EXPECT_TRUE(dumped.faults.empty()) << dumped.faults.front();
    EXPECT_NE(dumped.text.find("check: 7\n"), std::string::npos);
    EXPECT_NE(dumped.text.find("check: 7 + 0 x 2\n"), std::string::npos);
    EXPECT_NE(dumped.text.find("check: 7 + 0 x 3\n"), std::string::npos);
}

TEST_F(BankFileTest, ABankIsReadableForEveryGameAndWritableOnlyByItsOwnerWhateverTheUmask)
{
    // A private umask must not lock the children's games out of the bank, nor an open
    // one let a child change what the class plays.
    writeBytes("level.txt", Sound);
    std::filesystem::create_directory("class");
    std::filesystem::permissions("class", std::filesystem::perms::group_all, std::filesystem::perm_options::add);
    // The umask belongs to the whole process, so it is saved here and set back after the second
    // build. With only expectations in between, a failure does not skip that. Taken off mode 0644,
    // 077 would leave 0600, which other users could not read.
    const mode_t saved = ::umask(077);
    EXPECT_EQ(tool({"build", "level.txt", "class/bnlvl34.dat"}), BankToolStatus::Ok);
    ::umask(0);
    EXPECT_EQ(tool({"build", "level.txt", "open.dat"}), BankToolStatus::Ok);
    ::umask(saved);
    using std::filesystem::perms;
    // The whole mode is compared, so a missing read bit and an extra write bit would both fail.
    EXPECT_EQ(std::filesystem::status("class/bnlvl34.dat").permissions(), perms(0644));
    EXPECT_EQ(std::filesystem::status("open.dat").permissions(), perms(0644));
}

TEST_F(BankFileTest, CommandLineConventions)
{
    std::string out, err;
    EXPECT_EQ(tool({"--help"}, &out, &err), BankToolStatus::Ok);
    EXPECT_NE(out.find("Usage: tolvane-bank check SOURCE"), std::string::npos);
    EXPECT_TRUE(err.empty());

    // Too few or too many arguments, a problem number of 0 or one that is no number, an unknown
    // command and an unknown option.
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"check"}, {"check", "a", "b"}, {"build", "a"}, {"show"}, {"show", "a", "0"}, {"show", "a", "x"},
        {"dump"}, {"frobnicate", "a"}, {"check", "--quiet", "a"},
    };
    for (const auto& args : wrong) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " ... " + std::to_string(args.size()));
        EXPECT_EQ(tool(args, &out, &err), BankToolStatus::Usage);
        // Complaints go to the error stream only, so nothing of them ends up in redirected output.
        EXPECT_TRUE(out.empty());
        EXPECT_NE(err.find("tolvane-bank: "), std::string::npos);
    }

    // A source is read whole, so one larger than any true source is refused unread, and
    // a FIFO is never waited on.
    writeBytes("huge.txt", "");
    // truncate extends the empty file without writing 4 MB of data. The size is one byte over the
    // limit of 4194304.
    ASSERT_EQ(::truncate("huge.txt", (4 << 20) + 1), 0);
    ASSERT_EQ(::mkfifo("fifo.txt", 0666), 0);
    // Both commands read a source, so both must refuse it, and build must do so before it writes a
    // bank.
    for (const char* command : {"check", "build"}) {
        std::vector<std::string> args = {command, "huge.txt"};
        if (args[0] == "build")
            args.push_back("bank.dat");
        EXPECT_EQ(tool(args, &out, &err), BankToolStatus::Usage);
        EXPECT_NE(err.find("cannot read huge.txt: more than 4 MB, which no problem source is"), std::string::npos)
            << err;
    }
    // Opening a FIFO to read waits for a writer, and none ever comes here, so a tool that simply
    // opened it would hang the test.
    EXPECT_EQ(tool({"check", "fifo.txt"}, &out, &err), BankToolStatus::Usage);
    EXPECT_NE(err.find("cannot read fifo.txt: not a regular file"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists("bank.dat"));
    ASSERT_EQ(::truncate("huge.txt", 4 << 20), 0);  // just within: read, and found faulty
    EXPECT_EQ(tool({"check", "huge.txt"}, &out, &err), BankToolStatus::Faults);

    EXPECT_EQ(tool({"check", "missing.txt"}, &out, &err), BankToolStatus::Usage);
    EXPECT_NE(err.find("cannot read missing.txt: No such file or directory"), std::string::npos) << err;
    EXPECT_EQ(tool({"show", "missing.dat"}, &out, &err), BankToolStatus::Usage);
    // Show only reads: the failed call must not have created the file.
    EXPECT_FALSE(std::filesystem::exists("missing.dat"));
    std::filesystem::create_directory("folder.dat");
    // On Linux a directory can be opened for reading, and only the read itself fails with EISDIR.
    EXPECT_EQ(tool({"show", "folder.dat"}, &out, &err), BankToolStatus::Usage);
    EXPECT_NE(err.find("cannot read folder.dat: Is a directory (EISDIR)"), std::string::npos) << err;
    writeBytes("level.txt", Sound);
    EXPECT_EQ(tool({"build", "level.txt", "no/such/dir/bank.dat"}, &out, &err), BankToolStatus::Usage);
    EXPECT_NE(err.find("no/such/dir/bank.dat"), std::string::npos) << err;

    // The bank would overwrite its own source. The paths differ as text but name the same file, so
    // comparing the two strings would not be enough.
    EXPECT_EQ(tool({"build", "level.txt", "./level.txt"}, &out, &err), BankToolStatus::Usage);
    EXPECT_EQ(readBytes("level.txt"), Sound);

    EXPECT_EQ(tool({"check", "level.txt"}, &out, &err), BankToolStatus::Ok);
    EXPECT_EQ(out, "level.txt: 1 problem\n  money  1\n");
    EXPECT_TRUE(err.empty()) << err;
    writeBytes("level.txt", Sound + "oops\n");
    EXPECT_EQ(tool({"check", "level.txt"}, &out, &err), BankToolStatus::Faults);
    EXPECT_EQ(out, "level.txt: 1 problem, 1 fault\n  money  1\n");
    EXPECT_EQ(err.substr(0, 13), "level.txt:8: ");

    // The source still holds the stray line, so this build is refused, and the next one succeeds
    // once it is gone.
    ASSERT_EQ(tool({"build", "level.txt", "bank.dat"}), BankToolStatus::Faults);
    writeBytes("level.txt", Sound);
    ASSERT_EQ(tool({"build", "level.txt", "bank.dat"}), BankToolStatus::Ok);
    // Asking for a problem the bank does not have is a mistake in the command, hence Usage, while
    // the bank itself is sound.
    EXPECT_EQ(tool({"show", "bank.dat", "2"}, &out, &err), BankToolStatus::Usage);
    EXPECT_NE(err.find("bank.dat holds 1 problem: there is no problem 2"), std::string::npos) << err;
}

}  // namespace
}  // namespace tolvane
