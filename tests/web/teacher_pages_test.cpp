#include "web/pages/teacher_pages.h"
#include "web/pages/teacher_desk.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "class/class_records.h"
#include "class/class_report.h"
#include "class/html_report.h"
#include "records/hall_of_fame.h"
#include "records/player_roster.h"
#include "support/game_files.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::fameRecord;
using testing::mapWithDone;
using testing::rosterRecord;

// The page without the line that says when it was made, and whether it had one.
std::pair<std::string, bool> withoutMadeLine(std::string page)
{
    std::size_t at = page.find("<p class=\"note\">Made ");
    if (at == std::string::npos)
        return {page, false};
    // The 5 is the length of "</p>\n", so the closing tag and its newline go too: a line starting
    // at 100 with "</p>\n" at 130 loses 35 bytes.
    page.erase(at, page.find("</p>\n", at) + 5 - at);
    return {page, true};
}

// One class with two players and one hall of fame. The tag in a player's name shows where a report
// escapes its text and where it does not.
class TeacherPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tolvane-teacher-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        cls_ = {"4b", pattern};
        std::ofstream(cls_.directory / PlayerRoster::FileName, std::ios::binary)
            << rosterRecord("Annie <b>", mapWithDone({1, 2}), 950, '3') + rosterRecord("Bo", mapWithDone({}), 0, '5');
        std::string hall = fameRecord("Annie <b>", 950, "12-24-2026");
        // Starts at 1 because Annie holds the first rank; empty entries fill the file up to the
        // full number of ranks.
        for (int k = 1; k < HallOfFame::Ranks; ++k)
            hall += fameRecord("----------", 0, "----------");
        std::ofstream(cls_.directory / "bnlvl34.scr", std::ios::binary) << hall;
    }
    void TearDown() override { fs::remove_all(cls_.directory); }

    ServedClass cls_;
};

TEST_F(TeacherPagesTest, TheClassPageShowsTheClassWithItsDownloadsAndChangesAllEscaped)
{
    const ClassRecords records = loadClass(cls_.directory);
    const DeskFrame frame{"/tolvane", "4b <i>", "/tolvane/static/teacher.abc.css", "TOKEN"};
    const std::string filter = "\"><script>";
    const std::string page = deskPage(frame, records, rosterPage(records, "", 1), filter, {"the setting", false});
    EXPECT_NE(page.find("Annie &lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("Class 4b &lt;i&gt;"), std::string::npos);
    EXPECT_NE(page.find("value=\"&quot;&gt;&lt;script&gt;\""), std::string::npos);
    for (std::string_view name : TeacherDownloadNames)
        EXPECT_NE(page.find("href=\"/tolvane/teacher/" + std::string(name) + "\""), std::string::npos) << name;
    EXPECT_NE(page.find("href=\"/tolvane/teacher/child?record=1\""), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"/tolvane/static/teacher.abc.css\">"), std::string::npos);
    // Every form that posts carries the token.
    std::size_t posts = 0, tokens = 0;
    for (std::size_t at = page.find("method=\"post\""); at != std::string::npos; at = page.find("method=\"post\"", at + 1))
        ++posts;
    for (std::size_t at = page.find("name=\"token\" value=\"TOKEN\""); at != std::string::npos;
         at = page.find("name=\"token\" value=\"TOKEN\"", at + 1))
        ++tokens;
    EXPECT_GT(posts, 3u);
    EXPECT_EQ(tokens, posts);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("style=\""), std::string::npos);
}

TEST_F(TeacherPagesTest, DownloadsAreTheToolsOwnReports)
{
    ClassRecords records = loadClass(cls_.directory);
    struct Case {
        std::string name, contentType, fileName, body;
    };
    std::vector<Case> cases = {
        {"report.csv", "text/csv; charset=utf-8", "tolvane-4b-report.csv", classReport(records, ReportFormat::Csv, {})},
        {"halls.csv", "text/csv; charset=utf-8", "tolvane-4b-halls.csv", hallsReport(records.halls, ReportFormat::Csv)},
        {"report.html", "text/html; charset=utf-8", "tolvane-4b-report.html", htmlReport(records, {})},
    };
    for (const Case& c : cases) {
        std::optional<TeacherDownload> download = teacherDownload(cls_, c.name);
        ASSERT_TRUE(download) << c.name;
        EXPECT_EQ(download->contentType, c.contentType);
        EXPECT_EQ(download->fileName, c.fileName);
        // A CSV passes through unchanged with made false, so just the HTML download may carry the
        // line.
        auto [body, made] = withoutMadeLine(download->body);
        EXPECT_EQ(made, c.name == "report.html");
        EXPECT_EQ(body, c.body);
    }
    // A CSV keeps the name as it is, where the page has it escaped.
    EXPECT_NE(cases[0].body.find("Annie <b>"), std::string::npos);
    // A name has to match exactly: no other case, no path in front, no missing ending.
    for (const char* other : {"", "report", "report.txt", "../report.csv", "/report.csv", "Report.csv"})
        EXPECT_FALSE(teacherDownload(cls_, other)) << other;
}

TEST_F(TeacherPagesTest, AFileNameKeepsOnlyPlainCharactersOfTheClassName)
{
    // Each byte outside the plain ones becomes one underscore. The dot, space and quote after
    // "Mrs" give three, and "/ø" gives three because ø is two bytes in UTF-8.
    cls_.name = "Mrs. \"O\" 4b/ø";
    EXPECT_EQ(teacherDownload(cls_, "halls.csv")->fileName, "tolvane-Mrs___O__4b___-halls.csv");
}

TEST(TeacherTemplateTest, AsksForThePasswordAndClassWithNothingInline)
{
    std::ifstream in(fs::path(TOLVANE_PAGE_SOURCES) / "teacher.html", std::ios::binary);
    std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(page.empty());
    for (const char* wanted : {"action=\"{{base}}/teacher\"", "method=\"post\"", "name=\"password\"",
                               "type=\"password\"", "{{html}}", "{{message}}",
                               "href=\"{{base}}/static/teacher.css\""})
        EXPECT_NE(page.find(wanted), std::string::npos) << wanted;
    for (const char* refused : {"<script", "<style", "style=", "http:", "https:"})
        EXPECT_EQ(page.find(refused), std::string::npos) << refused;
    // No event handler attribute (onclick=...), which the policy would block.
    for (std::size_t at = page.find(" on"); at != std::string::npos; at = page.find(" on", at + 1)) {
        std::size_t end = at + 3;
        while (end < page.size() && std::isalpha(static_cast<unsigned char>(page[end])))
            ++end;
        EXPECT_NE(page[end], '=') << page.substr(at, end - at + 1);
    }
}

}  // namespace
}  // namespace tolvane
