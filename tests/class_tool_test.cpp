/*
 * Runs the class tool's commands inside the process on a small play directory and compares status,
 * output and the files' bytes with what is expected. SetUp lays down a roster, a bank built from
 * Source and a Hall of Fame table, then keeps a snapshot; run() adds the directory to the
 * arguments and leaves the texts of the latest command in out_ and err_. Tests of changes derive
 * the expected files from a snapshot. Those that need another clock, environment, owner switch or
 * output stream call runClassTool themselves; those on locks set waiting_ or hold a lock from
 * outside.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "bank/bank_writer.h"
#include "class/class_report.h"
#include "class/class_tool.h"

#include <sys/stat.h>
#include <unistd.h>
#include "fuzz/roster_report.h"
#include "records/player_roster.h"
#include "records/record_lock.h"
#include "scratch_dir.h"
#include "sources/source_checker.h"
#include "support/game_files.h"
#include "support/lock_probe.h"

namespace tolvane {
namespace {

using testing::fameRecord;
using testing::mapWithDone;
using testing::neverWrittenFameRecord;
using testing::padded;
using testing::rosterRecord;

// The NUL is appended as a char because a string built from a literal alone would stop at it. The
// reports show these bytes as glyphs: 0x07 as a bullet, 0x1B as a left arrow, NUL as a blank.
const std::string Markup = std::string("<b>Bo&\"Jo'\x07\x1b[31m") + '\0' + "x";
const std::string LongName = "abcdefghijklmnopqrstuvwxyz1234";  // all 30 places
// Printed as -1.1754944e-38 it takes 14 characters, which together with the 30 of LongName
// overfills a row of the before and after table.
const float TinyScore = -1.17549435e-38f;

// Three problems of two topics, which build the level 3-4 bank of the fixture.
const std::string Source =
    "problem\ntopic: addition\n|\n|   Tom has 3 apples and gets 4 more. How many apples now?\n"
    "answer: 7\ncheck: 3 + 4\n"
    "problem\ntopic: addition\n|\n|   Sam has 5 pens and gets 2 more. How many pens now?\n"
    "answer: 7\ncheck: 5 + 2\n"
    "problem\ntopic: subtraction\n|\n|   Mia has 9 cards and gives 4 away. How many are left?\n"
    "answer: 5\ncheck: 9 - 4\n";

// What a reset writes into an entry: hyphens through the 25 places of the name and the 10 of the
// date. It differs from a never-written record, and the removal test tells the two fillings apart.
std::string resetFame()
{
    return fameRecord(std::string(25, '-'), 0, std::string(10, '-'));
}

// A play directory with chosen records: a retired one, a name of 30 characters, control
// bytes and markup in a name, NaN and 1e30 scores, an unknown level, an incomplete last
// record; a level 3-4 bank and a table of eleven records; no bank or table for 5-6.
class ClassToolTest : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        writeBytes("brennox.ssi", rosterBytes());
        // The bank is built from Source itself, so a test that later puts Source beside it has the
        // very text the bank came from. An unsound source stops SetUp at the next line, and
        // googletest then skips the test body.
        CheckedSource checked = checkProblemSource(Source);
        ASSERT_TRUE(checked.sound());
        writeBankFile(checked.problems, "bnlvl34.dat");
        std::string table = fameRecord("Ann Lee", 1350, "12-01-2026") + fameRecord("<i>Al</i>", 900, "12-02-2026");
        // Ranks 3 to 10 fill the table to ten. The record written after them lies past the last
        // rank, so tests can see that it is kept in the file and left out of listings.
        for (int rank = 3; rank <= 10; ++rank)
            table += resetFame();
        writeBytes("bnlvl34.scr", table + fameRecord("Eleventh", 5, "01-01-2000"));
        before_ = snapshot();
    }

    static std::string rosterBytes()
    {
        // Six whole records of 212 bytes and 100 bytes of a seventh, which the tool does not count
        // as a record. Ann Lee's problem 4 lies past the bank's three, so she counts as having
        // done 2, not 3; the retired record's 175 marks count as 3.
        return rosterRecord("Ann Lee", mapWithDone({1, 2, 4}), 1350, '3') +
               rosterRecord("----------", std::string(175, 'D'), 80000, '3') +
               rosterRecord(LongName, mapWithDone({1}), TinyScore, '5') +
               rosterRecord(Markup, mapWithDone({1, 2}), std::nanf(""), '5') +
               rosterRecord("Big", "", 1e30f, '3') + rosterRecord("Zed", "", 0, '7') +
               rosterRecord("Half", "", 0, '3').substr(0, 100);
    }

    // Every file of the directory and its bytes.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir()))
            files[entry.path().filename().string()] = readBytes(entry.path().string());
        return files;
    }

    ClassToolStatus run(std::vector<std::string> args)
    {
        // Cleared on each call, so a text needed after the next run must be copied first.
        out_.str("");
        err_.str("");
        // The directory goes in behind the command word: {"reset", "1"} becomes reset --dir DIR 1.
        // args is a copy, so the caller's list stays as it was.
        args.insert(args.begin() + (args.empty() ? 0 : 1), {"--dir", dir().string()});
        // Every variable looks unset, so that no environment of the machine running the tests can
        // point the tool to another directory.
        ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
        setting.lockWaiting = waiting_;
        return runClassTool(args, out_, err_, setting);
    }

    // The roster as it was with record n (from 1) replaced.
    std::map<std::string, std::string> withRecord(int n, const std::string& record) const
    {
        auto files = before_;
        // Record 4 starts at byte 3 * 212 = 636. The new record must be 212 bytes long too, or the
        // records behind it would shift.
        files["brennox.ssi"].replace(std::size_t(n - 1) * 212, 212, record);
        return files;
    }

    std::map<std::string, std::string> before_;
    std::ostringstream out_, err_;
    LockWaiting waiting_;
};

// RFC 4180: fields split at commas, records at CR LF, quoted fields with doubled quotes.
std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    // Starts with one empty row, and each CR LF closes a row and opens the next, so text that ends
    // properly leaves an empty row at the end. That one is checked and dropped below.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (quoted) {
            // Must come before the test for a closing quote: in "Bo&""Jo" the first of the two
            // inner quotes would otherwise end the field. The extra step of k passes over the
            // second.
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++k;
        } else {
            // EXPECT, as ASSERT cannot be used in a function that returns a value; the byte is
            // then kept and parsing goes on.
            EXPECT_NE(c, '\n') << "a bare line feed";
            field += c;
        }
    }
    EXPECT_TRUE(rows.back().empty() && field.empty()) << "the last line ends in CR LF";
    rows.pop_back();
    return rows;
}

std::size_t glyphCount(std::string_view utf8)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: the bullet's E2 80 A2
    // gives 1. As a width in columns this holds for characters one column wide.
    for (char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

::testing::AssertionResult noControlBytes(const std::string& text)
{
    // The cast matters where char is signed: the bytes of a UTF-8 character would be negative
    // there and count as below 0x20. Line feed and carriage return pass, a tab does not.
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r') || c == 0x7F)
            return ::testing::AssertionFailure() << "control byte " << int(c) << " in\n" << text;
    return ::testing::AssertionSuccess();
}

TEST_F(ClassToolTest, CsvReadsBackAsTheRecordsAreAndChangesNoFile)
{
    ASSERT_EQ(run({"report", "--format", "csv"}), ClassToolStatus::Done) << err_.str();
    // The problems stay empty where there is no bank, as for levels 5-6 and 7. The retired name
    // begins with a hyphen and gets an apostrophe, while the negative score of record 3 does not,
    // since it is a number. The half record at the end has no row.
    std::vector<std::vector<std::string>> expected = {
        {"record", "name", "level", "done", "problems", "score", "status"},
        {"1", "Ann Lee", "3-4", "2", "3", "1350", "playing"},
        {"2", "'----------", "3-4", "3", "3", "80000", "retired"},
        {"3", LongName, "5-6", "1", "", "-1.1754944e-38", "playing"},
        {"4", "<b>Bo&\"Jo'\u2022\u2190[31m x", "5-6", "2", "", "nan", "playing"},
        {"5", "Big", "3-4", "0", "3", "1e+30", "playing"},
        {"6", "Zed", "7", "0", "", "0", "playing"},
    };
    EXPECT_EQ(parseCsv(out_.str()), expected);
    EXPECT_TRUE(noControlBytes(out_.str()));
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(ClassToolTest, OutputGoesToTheFileNamed)
{
    std::filesystem::path file = dir().parent_path() / (dir().filename().string() + ".csv");
    ASSERT_EQ(run({"report", "--format=csv", "--output", file.string()}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(out_.str(), "");
    // The heading is 44 characters long and its CR LF makes 46.
    EXPECT_EQ(readBytes(file.string()).substr(0, 46), "record,name,level,done,problems,score,status\r\n");
    std::filesystem::remove(file);
}

// What stands at FILE (a link to another's file, an old report) is replaced by a new
// file; nothing is written through it, and no temporary file is left.
TEST_F(ClassToolTest, OutputReplacesWhatStandsAtTheFileAndNeverWritesThroughALink)
{
    std::filesystem::create_directory("reports");
    writeBytes("reports/dot-bashrc", "teacher's own\n");
    // A relative link is resolved from its own directory, so this one leads to reports/dot-bashrc.
    // Writing through it would alter the teacher's text checked below.
    std::filesystem::create_symlink("dot-bashrc", "reports/class.csv");
    writeBytes("reports/old.txt", std::string(100000, 'o'));
    ASSERT_EQ(run({"report", "--format", "csv", "--output", "reports/class.csv"}), ClassToolStatus::Done)
        << err_.str();
    ASSERT_EQ(run({"report", "--output", "reports/old.txt"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(readBytes("reports/dot-bashrc"), "teacher's own\n");
    EXPECT_FALSE(std::filesystem::is_symlink("reports/class.csv"));
    EXPECT_EQ(readBytes("reports/class.csv").substr(0, 12), "record,name,");
    EXPECT_EQ(readBytes("reports/old.txt").substr(0, 6), "Record");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("reports"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"class.csv", "dot-bashrc", "old.txt"}));
}

TEST_F(ClassToolTest, TextFitsEightyColumnsAndSumsUp)
{
    ASSERT_EQ(run({"report"}), ClassToolStatus::Done) << err_.str();
    std::string text = out_.str();
    EXPECT_TRUE(noControlBytes(text));
    std::istringstream lines(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(glyphCount(line), 80u) << line;
        all.push_back(line);
    }
    ASSERT_EQ(all.size(), 9u) << text;  // heading, six records, an empty line, the summary
    EXPECT_EQ(all[1], "     1  Ann Lee                         3-4     2/3            1350  playing");
    // The retired record's problems are in the sum: 2 + 3 + 1 + 2 + 0 + 0 = 8, while the players
    // are the five other records.
    EXPECT_EQ(all[8], "5 players, 1 retired record, 8 problems done in all");
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(ClassToolTest, ReadingAnEmptyDirectoryMakesNoFile)
{
    for (const auto& [name, bytes] : before_)
        std::filesystem::remove(dir() / name);
    for (auto args : std::vector<std::vector<std::string>>{{"report", "--format", "html"}, {"report"}, {"halls"}}) {
        EXPECT_EQ(run(args), ClassToolStatus::Done) << err_.str();
        EXPECT_TRUE(std::filesystem::is_empty(dir())) << args[0];
    }
    EXPECT_NE(out_.str().find("no entries"), std::string::npos);
}

// The table has eleven records, but ranks 3 to 10 are reset entries and the eleventh has no rank,
// which leaves two rows.
TEST_F(ClassToolTest, HallsRankAsTheScreenAndKeepOnlyEntriesWithAName)
{
    ASSERT_EQ(run({"halls", "--format", "csv"}), ClassToolStatus::Done) << err_.str();
    std::vector<std::vector<std::string>> expected = {
        {"level", "rank", "name", "score", "date"},
        {"3-4", "1", "Ann Lee", "1350", "12-01-2026"},
        {"3-4", "2", "<i>Al</i>", "900", "12-02-2026"},
    };
    EXPECT_EQ(parseCsv(out_.str()), expected);
    EXPECT_EQ(snapshot(), before_);
}

// A name a spreadsheet would run as a formula comes out as text; numbers stay numbers.
TEST_F(ClassToolTest, CsvCellsThatASpreadsheetWouldRunAreText)
{
    // Four names begin with =, -, + or @ and get an apostrophe; the fifth has such characters only
    // inside and must come out unchanged.
    const std::vector<std::string> names = {"=HYPERLINK(\"http://x\")", "+cmd|' /C calc'!A0", "-2+3", "@SUM(A1)",
                                            "A=B+C"};
    std::string roster, table;
    for (const std::string& name : names) {
        // The score of -50 also begins with a hyphen, yet has to stay a bare number that a
        // spreadsheet can add up.
        roster += rosterRecord(name, "", -50, '3');
        table += fameRecord(name, 500, "=1+1      ");
    }
    writeBytes("brennox.ssi", roster);
    writeBytes("bnlvl34.scr", table);
    ASSERT_EQ(run({"report", "--format", "csv"}), ClassToolStatus::Done) << err_.str();
    std::vector<std::vector<std::string>> report = parseCsv(out_.str());
    ASSERT_EQ(run({"halls", "--format", "csv"}), ClassToolStatus::Done) << err_.str();
    std::vector<std::vector<std::string>> halls = parseCsv(out_.str());
    // One more than the names for the heading, hence k + 1 in the loop. ASSERT, because the loop
    // would read past the end of a shorter report.
    ASSERT_EQ(report.size(), names.size() + 1);
    ASSERT_EQ(halls.size(), names.size() + 1);
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string shown = k + 1 < names.size() ? "'" + names[k] : names[k];
        EXPECT_EQ(report[k + 1][1], shown);
        EXPECT_EQ(report[k + 1][5], "-50");
        EXPECT_EQ(halls[k + 1][2], shown);
        EXPECT_EQ(halls[k + 1][4], "'=1+1");
    }
}

// The tags the page may hold; anything else (a script, an image, a link) would
// run or load something.
::testing::AssertionResult selfContained(const std::string& html)
{
    static const std::vector<std::string> allowed = {"!DOCTYPE", "html", "head", "meta", "title", "style", "body",
                                                     "h1", "h2", "h3", "p", "table", "thead", "tbody", "tr", "th",
                                                     "td", "svg", "rect"};
    // Each less-than sign in the page is taken for the start of a tag, so a name whose markup was
    // not escaped is caught: the b and i tags in the fixture's names are not in the list. Properly
    // escaped names contain no such sign at all.
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        std::size_t start = at + 1 + (html[at + 1] == '/' ? 1 : 0);
        std::size_t end = html.find_first_of(" >/", start);
        std::string tag = html.substr(start, end - start);
        if (std::find(allowed.begin(), allowed.end(), tag) == allowed.end())
            return ::testing::AssertionFailure() << "tag <" << tag << "> at " << at;
        std::string inside = html.substr(at, html.find('>', at) - at);
        // Each begins with a blank to match the start of an attribute; " on" thus covers onclick,
        // onload and the other event handlers.
        for (std::string attribute : {" src=", " href=", " on", " style="})
            if (inside.find(attribute) != std::string::npos)
                return ::testing::AssertionFailure() << "'" << attribute << "' in " << inside;
    }
    for (std::string loads : {"url(", "@import", "javascript:"})
        if (html.find(loads) != std::string::npos)
            return ::testing::AssertionFailure() << "'" << loads << "' in the page";
    return ::testing::AssertionSuccess();
}

TEST_F(ClassToolTest, HtmlEscapesEveryNameAndLoadsNothing)
{
    ASSERT_EQ(run({"report", "--format", "html"}), ClassToolStatus::Done) << err_.str();
    std::string html = out_.str();
    EXPECT_TRUE(selfContained(html));
    EXPECT_TRUE(noControlBytes(html));
    EXPECT_NE(html.find("&lt;b&gt;Bo&amp;&quot;Jo&#39;\u2022\u2190[31m x"), std::string::npos);
    EXPECT_NE(html.find("&lt;i&gt;Al&lt;/i&gt;"), std::string::npos);
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(ClassToolTest, HtmlShowsTopicsOnlyForABankItsSourceBuilds)
{
    // No source at all: unknown; the source beside the bank: known; one byte off: unknown.
    ASSERT_EQ(run({"report", "--format", "html"}), ClassToolStatus::Done);
    EXPECT_NE(out_.str().find("The topics of level 3-4 are unknown"), std::string::npos);
    EXPECT_NE(out_.str().find("no problem bank for level 5-6"), std::string::npos);

    // These are the bytes the bank was built from, so the source now matches the bank and the
    // report can name its topics.
    writeBytes("level34.txt", Source);
    ASSERT_EQ(run({"report", "--format", "html"}), ClassToolStatus::Done);
    std::string html = out_.str();
    EXPECT_EQ(html.find("topics of level 3-4 are unknown"), std::string::npos);
    // Ann Lee has done problems 1 and 2, both addition; problem 4 is past the bank.
    EXPECT_NE(html.find("<th class=\"topic\">addition (2)</th><th class=\"topic\">subtraction (1)</th>"),
              std::string::npos);
    EXPECT_NE(html.find("Ann Lee</td><td class=\"count\">2</td><td class=\"count\">0</td></tr>"), std::string::npos) << html;

    // Swapping two letters keeps the length of the source the same, so sizes would not give it
    // away; the text of the third problem no longer agrees with the bank.
    writeBytes("level34.txt", std::string(Source).replace(Source.find("Mia"), 3, "Mai"));
    ASSERT_EQ(run({"report", "--format", "html"}), ClassToolStatus::Done);
    EXPECT_NE(out_.str().find("The topics of level 3-4 are unknown"), std::string::npos);
}

// A source beside the bank that is no file to read (too large to be one, a FIFO that
// would hang, a link to another's file) leaves the topics unknown and says why; the
// report is still made.
TEST_F(ClassToolTest, HtmlPassesOverASourceItMustNotRead)
{
    struct Case {
        const char* what;
        std::function<void()> place;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"over 4 MB", [] {
             writeBytes("level34.txt", Source);
             // truncate lengthens the file here: it grows with zero bytes to 4 * 1048576 + 1 =
             // 4194305, one byte over the limit.
             ASSERT_EQ(::truncate("level34.txt", (4 << 20) + 1), 0);
         }, "more than 4 MB"},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("level34.txt", 0666), 0); }, "not a regular file"},
        {"a link", [] {
             writeBytes("elsewhere.txt", Source);
             ASSERT_EQ(::symlink("elsewhere.txt", "level34.txt"), 0);
         }, "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name that does not exist is no error here, which the first round relies on. Without
        // the removal mkfifo and symlink would fail, as the name would still be taken.
        std::filesystem::remove("level34.txt");
        c.place();
        ASSERT_EQ(run({"report", "--format", "html"}), ClassToolStatus::Done) << err_.str();
        EXPECT_NE(out_.str().find("The topics of level 3-4 are unknown"), std::string::npos);
        EXPECT_NE(out_.str().find("level34.txt: " + c.note), std::string::npos);
    }
}

// becomes holds the whole record, so the fields a command must leave alone are checked along with
// the ones it sets.
struct ChangeCase {
    std::vector<std::string> args;
    int record;             // the roster record that changes, 0 for none
    std::string becomes;    // its 212 bytes afterwards
};

// The arguments as a test's name shows them: printable ASCII only.
std::string joined(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& arg : args) {
        out += out.empty() ? "" : " ";
        if (arg.empty())
            out += "\"\"";
        // Blanks inside an argument become underscores too, so the one argument "Zed Ann" reads
        // Zed_Ann and not like two arguments.
        for (char c : arg)
            out += c > ' ' && c < 0x7F ? c : '_';
    }
    return out;
}

void PrintTo(const ChangeCase& change, std::ostream* out) { *out << joined(change.args); }

class ChangeTest : public ClassToolTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeTest, ChangesOnlyItsRecordAndShowsItBeforeAndAfter)
{
    const ChangeCase& change = GetParam();
    ASSERT_EQ(run(change.args), ClassToolStatus::Done) << err_.str();
    // Compares the whole directory, so a stray file or a byte changed in a neighbouring record or
    // the Hall of Fame fails as well.
    EXPECT_EQ(snapshot(), withRecord(change.record, change.becomes));
    EXPECT_EQ(out_.str().rfind("        Record", 0), 0u) << out_.str();
    EXPECT_NE(out_.str().find("\nbefore "), std::string::npos);
    EXPECT_NE(out_.str().find("\nafter  "), std::string::npos);
    EXPECT_TRUE(noControlBytes(out_.str()));
}

// A rename sets only the name; a reset clears problems and score; a retirement writes ten hyphens
// as the name and keeps the score; a move changes the level and clears the problems but not the
// score. Names are stored in code page 437: the two UTF-8 bytes of the o with two dots become
// 0x94, the three of the heart 0x03. Record 6 has an unknown level and can still be moved.
INSTANTIATE_TEST_SUITE_P(
    Commands, ChangeTest,
    ::testing::Values(
        ChangeCase{{"rename", "1", "Annie"}, 1, rosterRecord("Annie", mapWithDone({1, 2, 4}), 1350, '3')},
        // A name that fills the field is found again by the whole field.
        ChangeCase{{"rename", "1", "Annabel Lee Winterbottom-Smith"}, 1,
                   rosterRecord("Annabel Lee Winterbottom-Smith", mapWithDone({1, 2, 4}), 1350, '3')},
        ChangeCase{{"rename", "4", "Bo"}, 4, rosterRecord("Bo", mapWithDone({1, 2}), std::nanf(""), '5')},
        ChangeCase{{"rename", "3", "J\xc3\xb6rg \xe2\x99\xa5"}, 3,
                   rosterRecord("J\x94rg \x03", mapWithDone({1}), TinyScore, '5')},
        ChangeCase{{"reset", "4"}, 4, rosterRecord(Markup, "", 0, '5')},
        ChangeCase{{"retire", "5"}, 5, rosterRecord("----------", "", 1e30f, '3')},
        ChangeCase{{"move", "1", "5-6"}, 1, rosterRecord("Ann Lee", "", 1350, '5')},
        ChangeCase{{"move", "6", "3-4"}, 6, rosterRecord("Zed", "", 0, '3')}));

TEST_F(ClassToolTest, TheGameFindsARenamedChildByTheNewNameOnly)
{
    ASSERT_EQ(run({"rename", "1", "Annie Lee"}), ClassToolStatus::Done) << err_.str();
    RecordFile slot;
    PlayerRoster roster(slot);
    roster.open();
    // Case is ignored, and "annie" finds Annie Lee by the first word alone; "Ann" is only a part
    // of that word and finds nobody.
    EXPECT_EQ(roster.findPlayer("annie").last, 1);
    EXPECT_EQ(roster.findPlayer("ANNIE LEE").matches, 1);
    EXPECT_EQ(roster.findPlayer("Ann").matches, 0);
}

TEST_F(ClassToolTest, ATooWideRowCutsTheNameWithAnEllipsis)
{
    // The before and after column leaves too little room for a whole name and a long score.
    ASSERT_EQ(run({"reset", "3"}), ClassToolStatus::Done) << err_.str();
    std::istringstream lines(out_.str());
    std::string heading, before;
    std::getline(lines, heading);
    std::getline(lines, before);
    EXPECT_LE(glyphCount(before), 80u);
    // Twenty-five letters and the ellipsis take 26 columns where the whole name needs 30, and so
    // the row stays within 80.
    EXPECT_NE(before.find("abcdefghijklmnopqrstuvwxy\u2026"), std::string::npos) << before;
}

TEST_F(ClassToolTest, HallResetWritesTheTenResetEntriesAndKeepsTheEleventh)
{
    ASSERT_EQ(run({"reset-hall", "3-4"}), ClassToolStatus::Done) << err_.str();
    auto expected = before_;
    std::string table;
    for (int rank = 1; rank <= 10; ++rank)
        table += resetFame();
    expected["bnlvl34.scr"] = table + fameRecord("Eleventh", 5, "01-01-2000");
    EXPECT_EQ(snapshot(), expected);
    EXPECT_NE(out_.str().find("Ann Lee"), std::string::npos);  // before

    // A missing table is made, as the screen's reset makes it.
    ASSERT_EQ(run({"reset-hall", "5-6"}), ClassToolStatus::Done) << err_.str();
    expected["bnlvl56.scr"] = table;
    EXPECT_EQ(snapshot(), expected);
}

std::string fameTable(const std::vector<std::string>& records)
{
    std::string table;
    for (const std::string& record : records)
        table += record;
    return table;
}

TEST_F(ClassToolTest, RemovingAnEntryMovesTheRestUpAndEndsTheTableAsItEnded)
{
    std::vector<std::string> ten;
    // The scores fall from 1000 at rank 1 to 100 at rank 10. rank % 10 keeps the last digit of the
    // day to one place, 0 for the tenth, so the date fills its ten places exactly.
    for (int rank = 1; rank <= 10; ++rank)
        ten.push_back(fameRecord("Player " + std::to_string(rank), float(1100 - 100 * rank), "12-0" +
                                                                                              std::to_string(rank % 10) +
                                                                                              "-2026"));
    const std::string eleventh = fameRecord("Eleventh", 5, "01-01-2000");
    const std::string never = neverWrittenFameRecord();
    // Eight reset entries fill ranks 2 to 9 once one of the two players is gone; the rows add the
    // one that comes in at rank 10.
    std::vector<std::string> reset(8, resetFame());
    struct Row {
        std::string name;
        std::string table;  // as the file holds it before
        std::string rank;
        std::string after;
    };
    std::vector<std::string> tenWithoutThird = ten;
    tenWithoutThird.erase(tenWithoutThird.begin() + 2);
    tenWithoutThird.push_back(resetFame());
    std::vector<std::string> tenWithoutLast(ten.begin(), ten.end() - 1);
    tenWithoutLast.push_back(resetFame());
    // The entry that comes in at rank 10 is of the kind found at the end: reset after reset
    // entries, never written after never-written ones, and reset when the table was full. The
    // record past the tenth stays in its place. A file with one record is treated as if the other
    // nine were never written, and all ten are saved.
    const std::vector<Row> table = {
        {"the first of two before reset entries", before_.at("bnlvl34.scr"), "1",
         fameTable({fameRecord("<i>Al</i>", 900, "12-02-2026")}) + fameTable(reset) + resetFame() + eleventh},
        {"the second of two", before_.at("bnlvl34.scr"), "2",
         fameTable({fameRecord("Ann Lee", 1350, "12-01-2026")}) + fameTable(reset) + resetFame() + eleventh},
        {"from a full table, the tenth is a reset entry", fameTable(ten), "3", fameTable(tenWithoutThird)},
        {"the tenth of a full table", fameTable(ten), "10", fameTable(tenWithoutLast)},
        {"before never-written entries, as a new file saves them",
         fameRecord("Ann", 500, "12-01-2026") + fameRecord("Bo", 450, "12-01-2026") +
             fameTable(std::vector<std::string>(8, never)),
         "1", fameRecord("Bo", 450, "12-01-2026") + fameTable(std::vector<std::string>(9, never))},
        {"a file of one record becomes ten whole ones", fameRecord("Ann", 500, "12-01-2026"), "1",
         fameTable(std::vector<std::string>(10, never))},
    };
    for (const Row& row : table) {
        writeBytes("bnlvl34.scr", row.table);
        // Taken anew for each row, since the table has just been replaced and before_ no longer
        // describes it.
        auto expected = snapshot();
        expected["bnlvl34.scr"] = row.after;
        ASSERT_EQ(run({"remove-entry", "3-4", row.rank}), ClassToolStatus::Done) << row.name << ": " << err_.str();
        EXPECT_EQ(snapshot(), expected) << row.name;
        EXPECT_EQ(out_.str().rfind("before:\nHall of Fame, level 3-4\n", 0), 0u) << row.name << out_.str();
        EXPECT_NE(out_.str().find("\nafter:\nHall of Fame, level 3-4\n"), std::string::npos) << row.name;
    }
}

TEST_F(ClassToolTest, ResettingALevelStartsEveryPlayingRecordOfItOverAndShowsEachOne)
{
    ASSERT_EQ(run({"reset", "--level", "3-4", "--all"}), ClassToolStatus::Done) << err_.str();
    // Of the six records only 1 and 5 change: 2 is retired, 3 and 4 are at 5-6, and 6 has a level
    // the tool does not know. Record 5 starts at byte 4 * 212 = 848.
    auto expected = withRecord(1, rosterRecord("Ann Lee", "", 0, '3'));
    expected["brennox.ssi"].replace(4 * 212, 212, rosterRecord("Big", "", 0, '3'));
    EXPECT_EQ(snapshot(), expected);
    const std::string shown = out_.str();
    EXPECT_EQ(shown.rfind("        Record", 0), 0u) << shown;
    for (const std::string row : {"\nbefore       1  Ann Lee", "\nafter        1  Ann Lee", "\nbefore       5  Big",
                                  "\nafter        5  Big"})
        EXPECT_NE(shown.find(row), std::string::npos) << row << " in\n" << shown;
    EXPECT_EQ(shown.find("Zed"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\nlevel 3-4: 2 records reset, 1 retired record left as it is\n")) << shown;

    // Again: nothing is left to change.
    ASSERT_EQ(run({"reset", "--all", "--level=3-4"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(out_.str(),
              "level 3-4: 0 records reset, 2 records already at the start, 1 retired record left as it is\n");

    // Without a roster the reset of a whole level succeeds with nothing to do and must not create
    // the file, whereas the reset of a single record is refused, as a later test shows.
    std::filesystem::remove(dir() / "brennox.ssi");
    ASSERT_EQ(run({"reset", "--level", "5-6", "--all"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(out_.str(), "level 5-6: no record plays at this level, so nothing is reset\n");
    EXPECT_FALSE(std::filesystem::exists(dir() / "brennox.ssi"));
}

// Output that calls `seen` with each piece written, as it is written.
class WatchedOutput : public std::streambuf {
public:
    // No buffer is set up, so nothing is held back here: blocks arrive in xsputn and single
    // characters in overflow, and seen has run before the writer goes on.
    explicit WatchedOutput(std::function<void(std::string_view)> seen) : seen_(std::move(seen)) {}

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        seen_(std::string_view(text, std::size_t(count)));
        // Reports the whole piece as taken; a smaller number would set the stream's error state
        // and end the output.
        return count;
    }
    int_type overflow(int_type c) override
    {
        const char byte = traits_type::to_char_type(c);
        seen_(std::string_view(&byte, 1));
        return traits_type::not_eof(c);
    }

private:
    std::function<void(std::string_view)> seen_;
};

// A whole level's reset holds no row until the end: each record's rows are written
// once it is reset, before the next is, so no roster's size sets what it holds. The
// rows are those of the records it changed, aligned among themselves.
TEST_F(ClassToolTest, ResettingALevelWritesEachRecordsRowsAsItResetsIt)
{
    const std::string big = before_.at("brennox.ssi").substr(4 * 212, 212);
    std::string written;
    std::vector<bool> bigUntouchedAt;
    // Each piece that contains "before" marks the moment a record's rows are written, and the file
    // is read at that moment. Record 1's rows come while record 5 still has its old bytes, hence
    // true; record 5's own rows come after its reset, hence false. A tool that collected its rows
    // until the end would give false twice.
    WatchedOutput watched([&](std::string_view piece) {
        written += piece;
        if (piece.find("before") != std::string_view::npos)
            bigUntouchedAt.push_back(readBytes((dir() / "brennox.ssi").string()).substr(4 * 212, 212) == big);
    });
    std::ostream out(&watched);
    std::ostringstream err;
    ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
    ASSERT_EQ(runClassTool({"reset", "--dir", dir().string(), "--level", "3-4", "--all"}, out, err, setting),
              ClassToolStatus::Done)
        << err.str();
    EXPECT_EQ(bigUntouchedAt, (std::vector<bool>{true, false})) << written;
    // The name column is as wide as "Ann Lee", not as the 30 characters of record 3, which has no
    // part in this reset.
    EXPECT_EQ(written,
              "        Record  Name     Level  Done  Score  Status\n"
              "before       1  Ann Lee  3-4     2/3   1350  playing\n"
              "after        1  Ann Lee  3-4     0/3      0  playing\n"
              "before       5  Big      3-4     0/3  1e+30  playing\n"
              "after        5  Big      3-4     0/3      0  playing\n"
              "\n"
              "level 3-4: 2 records reset, 1 retired record left as it is\n");
}

TEST_F(ClassToolTest, TheReportStatesWhenItWasMadeWhereItsFormatHasRoom)
{
    const char* zone = std::getenv("TZ");
    // Copied, because the text behind getenv's pointer may not survive the setenv that follows.
    // After that only whether zone is null still counts.
    const std::string savedZone = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    // Conversions to local time may go on with the old zone until tzset reads TZ again; the same
    // holds once TZ is restored below.
    tzset();
    std::map<ReportFormat, std::string> plain, timed;
    for (ReportFormat format : {ReportFormat::Text, ReportFormat::Csv, ReportFormat::Html}) {
        plain[format] = classReport(loadClass(dir()), format, {});
        std::ostringstream out, err;
        ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}, [] {
                                     return std::time_t(1798180200);  // 2026-12-25 06:30 UTC
                                 }};
        const std::string name = format == ReportFormat::Text ? "text" : format == ReportFormat::Csv ? "csv" : "html";
        // EXPECT, so that a failure still reaches the lines that restore TZ for the tests after
        // this one.
        EXPECT_EQ(runClassTool({"report", "--dir", dir().string(), "--format", name}, out, err, setting),
                  ClassToolStatus::Done);
        timed[format] = out.str();
    }
    if (zone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(timed[ReportFormat::Text], plain[ReportFormat::Text] + "Made 2026-12-25 06:30 UTC\n");
    // A line of another shape would break the rows that spreadsheets read.
    EXPECT_EQ(timed[ReportFormat::Csv], plain[ReportFormat::Csv]);
    const std::string note = "<p class=\"note\">Made 2026-12-25 06:30 UTC</p>\n";
    EXPECT_NE(timed[ReportFormat::Html].find(note), std::string::npos);
    EXPECT_EQ(plain[ReportFormat::Html].find("Made "), std::string::npos);
}

TEST_F(ClassToolTest, AHallMadeInASharedDirectoryStaysWritableForTheClass)
{
    // The teacher's umask must not lock the children's games out of a table the reset
    // makes: in a group-writable directory the table is group-writable too.
    const mode_t saved = ::umask(022);
    // With umask 022 a file asked for as 0666 comes out as 0644, so group write on the new table
    // can come only from the tool setting it itself.
    auto groupWrite = [&](const char* name) {
        return (std::filesystem::status(dir() / name).permissions() & std::filesystem::perms::group_write) !=
               std::filesystem::perms::none;
    };
    ASSERT_EQ(run({"reset-hall", "5-6"}), ClassToolStatus::Done) << err_.str();
    EXPECT_FALSE(groupWrite("bnlvl56.scr"));

    // The table has to be made again, for a reset of one that exists says nothing about the mode
    // of a new file.
    std::filesystem::remove(dir() / "bnlvl56.scr");
    std::filesystem::permissions(dir(), std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    ASSERT_EQ(run({"reset-hall", "5-6"}), ClassToolStatus::Done) << err_.str();
    EXPECT_TRUE(groupWrite("bnlvl56.scr"));
    ::umask(saved);
}

// In these rows Refused answers a request that the records do not allow, such as changing a
// retired one, while Usage answers a wrong command line or an output file that cannot be written.
struct RefusalCase {
    std::vector<std::string> args;
    ClassToolStatus status;
    std::string reason;  // a part of the message
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << joined(refusal.args); }

class RefusalTest : public ClassToolTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ChangesNothingAndSaysWhyOnOneLine)
{
    const RefusalCase& refusal = GetParam();
    EXPECT_EQ(run(refusal.args), refusal.status);
    EXPECT_EQ(snapshot(), before_);
    EXPECT_EQ(out_.str(), "");
    std::string message = err_.str();
    EXPECT_NE(message.find(refusal.reason), std::string::npos) << message;
    if (refusal.status == ClassToolStatus::Refused) {
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    // Some arguments carry an escape sequence, and a message that quotes them must not pass the
    // control bytes on to the teacher's terminal.
    EXPECT_TRUE(noControlBytes(message));
}

// Record 7 is refused since the half record does not count. "Big" is what record 5 answers to, and
// "Zed Ann" would keep record 6 from being found by "Zed". The musical note would be stored as
// 0x0D in code page 437, a carriage return. The two hyphens before "-----Ann" end the options, so
// the name itself is judged. Rank 11 does not exist although the file has an eleventh record. The
// row with a bare --dir meets the one that run() adds, hence "given twice".
INSTANTIATE_TEST_SUITE_P(
    Refused, RefusalTest,
    ::testing::Values(
        RefusalCase{{"rename", "2", "Ann"}, ClassToolStatus::Refused, "record 2 is retired"},
        RefusalCase{{"reset", "2"}, ClassToolStatus::Refused, "record 2 is retired"},
        RefusalCase{{"retire", "2"}, ClassToolStatus::Refused, "record 2 is retired"},
        RefusalCase{{"move", "2", "5-6"}, ClassToolStatus::Refused, "record 2 is retired"},
        RefusalCase{{"rename", "1", LongName + "5"}, ClassToolStatus::Refused,
                    "31 characters long: a record holds 30; give its first 30"},
        RefusalCase{{"rename", "1", "--", "-----Ann"}, ClassToolStatus::Refused, "five hyphens"},
        RefusalCase{{"rename", "1", "5 \xe2\x82\xac"}, ClassToolStatus::Refused, "no code page 437 glyph"},
        RefusalCase{{"rename", "1", "a\x1b[2Jb"}, ClassToolStatus::Refused, "control character U+001B"},
        RefusalCase{{"rename", "1", "a\xe2\x99\xaa"}, ClassToolStatus::Refused, "breaks the line"},
        RefusalCase{{"rename", "1", " Ann"}, ClassToolStatus::Refused, "begins with a blank"},
        RefusalCase{{"rename", "1", ""}, ClassToolStatus::Refused, "empty"},
        RefusalCase{{"rename", "1", "Big"}, ClassToolStatus::Refused, "record 5, \"Big\", answers to"},
        RefusalCase{{"rename", "1", "Zed Ann"}, ClassToolStatus::Refused, "record 6, \"Zed\", would no longer"},
        RefusalCase{{"rename", "7", "Half"}, ClassToolStatus::Refused, "from 1 to 6"},
        RefusalCase{{"reset", "0"}, ClassToolStatus::Refused, "no record 0"},
        RefusalCase{{"reset", "1.0"}, ClassToolStatus::Refused, "no record 1.0"},
        RefusalCase{{"retire", "\x1b[2J"}, ClassToolStatus::Refused, "no record ?[2J"},
        RefusalCase{{"move", "1", "3-4"}, ClassToolStatus::Refused, "at level 3-4 already"},
        RefusalCase{{"move", "1", "7-8"}, ClassToolStatus::Usage, "the level is 3-4 or 5-6"},
        RefusalCase{{"reset-hall", "3"}, ClassToolStatus::Usage, "the level is 3-4 or 5-6"},
        RefusalCase{{"remove-entry", "3-4", "3"}, ClassToolStatus::Refused,
                    "rank 3 of the Hall of Fame of level 3-4 holds no player"},
        RefusalCase{{"remove-entry", "3-4", "11"}, ClassToolStatus::Refused, "there is no rank 11: a rank is"},
        RefusalCase{{"remove-entry", "5-6", "1"}, ClassToolStatus::Refused, "level 5-6 has no Hall of Fame yet"},
        RefusalCase{{"remove-entry", "7-8", "1"}, ClassToolStatus::Usage, "the level is 3-4 or 5-6"},
        RefusalCase{{"remove-entry", "3-4"}, ClassToolStatus::Usage, "remove-entry takes 2 arguments, not 1"},
        RefusalCase{{"reset", "--all"}, ClassToolStatus::Usage, "--all needs --level 3-4|5-6"},
        RefusalCase{{"reset", "--level", "3-4"}, ClassToolStatus::Usage, "--level needs --all"},
        RefusalCase{{"reset", "--level", "3-4", "--all", "1"}, ClassToolStatus::Usage, "takes no RECORD"},
        RefusalCase{{"reset", "--level", "3", "--all"}, ClassToolStatus::Usage, "the level is 3-4 or 5-6, not '3'"},
        RefusalCase{{"retire", "--level", "3-4", "--all"}, ClassToolStatus::Usage, "unknown option '--level'"},
        RefusalCase{{"rename", "1"}, ClassToolStatus::Usage, "rename takes 2 arguments, not 1"},
        RefusalCase{{"report", "--format", "pdf"}, ClassToolStatus::Usage, "not 'pdf'"},
        RefusalCase{{"halls", "--format", "html"}, ClassToolStatus::Usage, "not 'html'"},
        RefusalCase{{"halls", "--output", "x"}, ClassToolStatus::Usage, "unknown option '--output'"},
        RefusalCase{{"report", "--dir"}, ClassToolStatus::Usage, "--dir is given twice"},
        RefusalCase{{"report", "--output", "brennox.ssi"}, ClassToolStatus::Usage, "a file of the play directory"},
        RefusalCase{{"report", "--output", "no/such/folder/class.txt"}, ClassToolStatus::Usage,
                    "cannot write no/such/folder/class.txt: No such file or directory"},
        RefusalCase{{"hall-reset", "yes"}, ClassToolStatus::Usage, "hall-reset is on or off, not 'yes'"},
        RefusalCase{{"hall-reset", "on", "off"}, ClassToolStatus::Usage, "hall-reset takes at most 1 argument, not 2"},
        RefusalCase{{"grade"}, ClassToolStatus::Usage, "unknown command 'grade'"}));

// The class's Hall of Fame setting: shown as the game goes by it, and set in a file
// written whole that keeps the other lines of one the game uses, and only of such a one.
TEST_F(ClassToolTest, HallResetShowsAndSetsTheClassSetting)
{
    const std::string conf = (dir() / "class.conf").string();
    ASSERT_EQ(run({"hall-reset"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(out_.str(), "children may reset the Hall of Fame: not set: on when the game is played in a terminal, "
                          "off when tolvane-web serves it\n");
    EXPECT_EQ(snapshot(), before_);

    ASSERT_EQ(run({"hall-reset", "off"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(out_.str(), "was: children may reset the Hall of Fame: not set: on when the game is played in a "
                          "terminal, off when tolvane-web serves it\n"
                          "now: children may reset the Hall of Fame: off (" + conf + ")\n");
    EXPECT_NE(readBytes(conf).find("\nhall-reset off\n"), std::string::npos) << readBytes(conf);
    struct stat status {};
    ASSERT_EQ(::stat(conf.c_str(), &status), 0);
    // The mask leaves out the file type bits. The exact 0644 matters: a file that anyone may write
    // would be ignored at the next reading.
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    writeBytes(conf, "# ours\nhall-reset off\nfuture 1\n");
    ASSERT_EQ(run({"hall-reset", "on"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(readBytes(conf), "# ours\nhall-reset on\nfuture 1\n");
    ASSERT_EQ(run({"hall-reset"}), ClassToolStatus::Done);
    EXPECT_EQ(out_.str(), "children may reset the Hall of Fame: on (" + conf + ")\n");

    // One that anyone could have written is named, and its lines are not kept.
    writeBytes(conf, "hall-reset on\nplanted 1\n");
    ::chmod(conf.c_str(), 0666);
    ASSERT_EQ(run({"hall-reset"}), ClassToolStatus::Done);
    EXPECT_NE(out_.str().find("not set"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("the game does not use " + conf + ": anyone may change it"), std::string::npos)
        << out_.str();
    ASSERT_EQ(run({"hall-reset", "off"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(readBytes(conf).find("planted"), std::string::npos) << readBytes(conf);
    // The rewritten file gets the mode of a new one, not the 0666 of the file it replaces;
    // otherwise the game would go on ignoring it.
    ASSERT_EQ(::stat(conf.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(ClassToolTest, AMissingRosterHasNoRecordToChange)
{
    std::filesystem::remove(dir() / "brennox.ssi");
    // Taken out of the snapshot as well, so that the comparison at the end fails if the refused
    // reset makes a roster.
    before_.erase("brennox.ssi");
    EXPECT_EQ(run({"reset", "1"}), ClassToolStatus::Refused);
    EXPECT_NE(err_.str().find("the roster holds no records"), std::string::npos);
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(ClassToolTest, AnUnreadableFileOrMissingDirectoryIsAFileError)
{
    std::filesystem::remove(dir() / "brennox.ssi");
    // A directory under the roster's name gives a failure that holds for root too, unlike a file
    // without read permission.
    std::filesystem::create_directory(dir() / "brennox.ssi");
    // The message gives the system's reason, which tells a teacher what to mend.
    EXPECT_EQ(run({"report"}), ClassToolStatus::Usage);
    EXPECT_NE(err_.str().find("brennox.ssi: Is a directory (EISDIR)"), std::string::npos) << err_.str();
    EXPECT_EQ(run({"reset", "1"}), ClassToolStatus::Usage);
    EXPECT_NE(err_.str().find("cannot change"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("brennox.ssi: Is a directory (EISDIR)"), std::string::npos) << err_.str();

    std::ostringstream out, err;
    ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
    EXPECT_EQ(runClassTool({"report", "--dir", (dir() / "none").string()}, out, err, setting),
              ClassToolStatus::Usage);
    EXPECT_NE(err.str().find("is not a directory"), std::string::npos);
}

TEST_F(ClassToolTest, WithoutDirTheLaunchersDirectoryIsRead)
{
    // Held in a variable since the lookup returns a pointer into it, which must stay valid while
    // the tool runs.
    std::string home = dir().string();
    ClassToolSetting setting{[&](const char* name) -> const char* {
                                 return std::string_view(name) == "TOLVANE_DIR" ? home.c_str() : nullptr;
                             },
                             {}};
    std::ostringstream out, err;
    EXPECT_EQ(runClassTool({"report", "--format", "csv"}, out, err, setting), ClassToolStatus::Done) << err.str();
    EXPECT_NE(out.str().find("1,Ann Lee,"), std::string::npos);
}

// Root's switch to the class's owner: one refused changes nothing; one made from inside
// the directory still writes a relative --output where the tool was started, and the
// report names the directory as given.
TEST_F(ClassToolTest, TheSwitchToTheOwnerIsHeeded)
{
    std::ostringstream out, err;
    ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
    // A refused switch has to end the command before the table is touched: the reset of the Hall
    // of Fame asked for below leaves only the message and an unchanged directory.
    setting.workAsOwner = [](const std::filesystem::path& directory) {
        OwnerSwitch refused;
        refused.outcome = OwnerSwitch::Outcome::Refused;
        refused.message = "cannot work as uid 7";
        refused.directory = directory;
        return refused;
    };
    EXPECT_EQ(runClassTool({"reset-hall", "--dir", dir().string(), "3-4"}, out, err, setting), ClassToolStatus::Usage);
    EXPECT_EQ(snapshot(), before_);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "tolvane-class: cannot work as uid 7\n");

    const std::filesystem::path started = dir() / "started";
    std::filesystem::create_directory(started);
    ASSERT_EQ(::chdir(started.c_str()), 0);
    // Plays the part of a real switch without needing root: it moves into the play directory,
    // calls it "." and passes on where the tool was started. Relative names now resolve inside the
    // play directory, so report.html lands in started only if the tool goes by startedIn.
    setting.workAsOwner = [&](const std::filesystem::path& directory) {
        OwnerSwitch inside;
        inside.outcome = OwnerSwitch::Outcome::Switched;
        inside.message = "working as uid 7, who owns " + directory.string() + ", from inside it";
        inside.directory = ".";
        inside.startedIn = started;
        if (::chdir(directory.c_str()) != 0)
            inside.outcome = OwnerSwitch::Outcome::Refused;
        return inside;
    };
    err.str("");
    EXPECT_EQ(runClassTool({"report", "--dir", dir().string(), "--format", "html", "--output", "report.html"}, out,
                           err, setting),
              ClassToolStatus::Done)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir() / "report.html"));
    EXPECT_NE(readBytes((started / "report.html").string()).find("Play directory: " + dir().string() + "</p>"),
              std::string::npos);
}

TEST_F(ClassToolTest, HelpAtBothLevels)
{
    std::ostringstream out, err;
    ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
    EXPECT_EQ(runClassTool({"--help"}, out, err, setting), ClassToolStatus::Done);
    // The blank after each name is part of the search, so "reset" is not found by way of
    // "reset-hall".
    for (std::string command : {"report", "halls", "rename", "reset", "retire", "reset-hall", "remove-entry", "move"})
        EXPECT_NE(out.str().find("\n  " + command + " "), std::string::npos) << command;
    out.str("");
    EXPECT_EQ(runClassTool({"move", "--help"}, out, err, setting), ClassToolStatus::Done);
    EXPECT_EQ(out.str().rfind("Usage: tolvane-class move [--dir DIR] RECORD 3-4|5-6\n", 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "");
}

TEST_F(ClassToolTest, AChangeWaitsForTheLockThatAGameHolds)
{
    struct Row {
        std::string file;
        int recordLength;
        FieldLayout layout;
        std::vector<std::string> args;
    };
    const std::vector<Row> table = {
        {"brennox.ssi", PlayerRoster::RecordLength, PlayerRoster::layout(), {"reset", "1"}},
        {"brennox.ssi", PlayerRoster::RecordLength, PlayerRoster::layout(), {"reset", "--level", "3-4", "--all"}},
        {"bnlvl34.scr", HallOfFame::RecordLength, HallOfFame::layout(), {"remove-entry", "3-4", "1"}},
    };
    // The rows build on each other: record 1 is reset by the first, so the second changes the file
    // through record 5.
    for (const Row& row : table) {
        const auto before = snapshot();
        RecordFile game;
        game.open(row.file, row.recordLength, row.layout);
        // Held in an optional so that it can be let go while the tool is waiting. The game and the
        // tool share one process here, so the test depends on locks that belong to an open file;
        // fcntl locks owned by the process would not conflict.
        std::optional<RecordLock> held(std::in_place, game);
        ClassToolStatus status = ClassToolStatus::Usage;
        std::thread teacher([&] { status = run(row.args); });
        // The 200 ms give the thread time to reach the lock; unchanged files then mean that it
        // waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(snapshot(), before) << row.args[0];
        // Must come before join, or the thread would go on waiting for a lock that this one still
        // holds.
        held.reset();
        // Only after join may status, out_ and err_ be read, as the thread writes them.
        teacher.join();
        EXPECT_EQ(status, ClassToolStatus::Done) << row.args[0];
        EXPECT_NE(snapshot().at(row.file), before.at(row.file)) << row.args[0];
    }
    EXPECT_EQ(snapshot().at("brennox.ssi"), withRecord(1, rosterRecord("Ann Lee", "", 0, '3')).at("brennox.ssi")
                                                .replace(4 * 212, 212, rosterRecord("Big", "", 0, '3')));
}

// A game that keeps its lock (or any program that holds one on a record file) makes
// the tool give up at the deadline with that reason, and change nothing: each change
// waits for a reader's lock, each reading for a change's.
TEST_F(ClassToolTest, AFileLockedPastTheDeadlineIsAFileError)
{
    struct Case {
        std::vector<std::string> args;
        const char* file;
        // A read lock is enough to stop a change, which needs the file to itself; readers share,
        // so stopping them takes a write lock.
        short heldLock;
        const char* doing;
    };
    waiting_.deadline = std::chrono::milliseconds(30);
    for (const Case& c : {Case{{"reset", "1"}, "brennox.ssi", F_RDLCK, "change"},
                          Case{{"rename", "1", "Ann Berg"}, "brennox.ssi", F_RDLCK, "change"},
                          Case{{"retire", "1"}, "brennox.ssi", F_RDLCK, "change"},
                          Case{{"move", "1", "5-6"}, "brennox.ssi", F_RDLCK, "change"},
                          Case{{"reset-hall", "3-4"}, "bnlvl34.scr", F_RDLCK, "change"},
                          Case{{"remove-entry", "3-4", "1"}, "bnlvl34.scr", F_RDLCK, "change"},
                          Case{{"reset", "--level", "3-4", "--all"}, "brennox.ssi", F_RDLCK, "change"},
                          Case{{"report"}, "brennox.ssi", F_WRLCK, "read"},
                          Case{{"halls"}, "bnlvl34.scr", F_WRLCK, "read"}}) {
        testing::LockHeldElsewhere held(c.file, c.heldLock);
        EXPECT_EQ(run(c.args), ClassToolStatus::Usage) << c.args[0];
        EXPECT_EQ(err_.str(), std::string("tolvane-class: cannot ") + c.doing + " " + (dir() / c.file).string() +
                                  ": stayed locked by another program for 30 ms\n");
        EXPECT_EQ(snapshot(), before_) << c.args[0];
    }
}

// A game retires record 1 while the tool waits for the roster's lock. The tool reads
// the record only once it holds the lock, so it sees the retirement and refuses; it
// must not change the record by what it read before.
TEST_F(ClassToolTest, AChangeReadsItsRecordOnlyOnceItHoldsTheLock)
{
    const std::string retired = padded("----------", 30);
    bool changed = false;
    // Stands in for the lock call: at the first request for a write lock it writes the retired
    // name over the one at byte 0, then passes the request on. To the tool this looks like a game
    // that retired the record just before the lock was granted.
    waiting_.call = [&](int fd, int command, struct flock* request) {
        if (!changed && request->l_type == F_WRLCK) {
            // Once a round, so that a later lock taken by the same command does not write over the
            // name again.
            changed = true;
            EXPECT_EQ(::pwrite(fd, retired.data(), retired.size(), 0), ssize_t(retired.size()));
        }
        return ::fcntl(fd, command, request);
    };
    // The game's change alters the name alone; Ann Lee's problems and score are still there, which
    // shows that the refused command wrote nothing.
    const std::string retiredAnn = rosterRecord("----------", mapWithDone({1, 2, 4}), 1350, '3');
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"reset", "1"}, {"rename", "1", "Ann Berg"}, {"retire", "1"}, {"move", "1", "5-6"}}) {
        // Ann Lee must be playing again for each command, and changed must be cleared, or the next
        // round would meet no retirement during its wait.
        writeBytes("brennox.ssi", rosterBytes());
        changed = false;
        EXPECT_EQ(run(args), ClassToolStatus::Refused) << args[0];
        EXPECT_NE(err_.str().find("record 1 is retired"), std::string::npos) << args[0] << ": " << err_.str();
        EXPECT_EQ(snapshot(), withRecord(1, retiredAnn)) << args[0];
    }
    // A whole level's reset leaves the record retired meanwhile as it is.
    writeBytes("brennox.ssi", rosterBytes());
    changed = false;
    EXPECT_EQ(run({"reset", "--level", "3-4", "--all"}), ClassToolStatus::Done) << err_.str();
    EXPECT_EQ(readBytes("brennox.ssi").substr(0, 212), retiredAnn);
}

TEST_F(ClassToolTest, TheReportTakesAnyRosterBytes)
{
    std::filesystem::path scratch = dir() / "scratch";
    std::filesystem::create_directory(scratch);
    std::string bytes = rosterBytes();
    // Overwrites one byte in seven of the 1372, for example byte 7 with 7 * 31 = 217. Since 212 is
    // not a multiple of 7, the places shift from record to record and reach different fields.
    for (std::size_t k = 0; k < bytes.size(); k += 7)
        bytes[k] = char(k * 31);
    for (ReportFormat format : {ReportFormat::Text, ReportFormat::Csv, ReportFormat::Html}) {
        std::string report = reportOnRoster(bytes, format, scratch);
        EXPECT_TRUE(noControlBytes(report));
    }
    EXPECT_EQ(reportOnRoster("", ReportFormat::Csv, scratch), "record,name,level,done,problems,score,status\r\n");
}

}  // namespace
}  // namespace tolvane
