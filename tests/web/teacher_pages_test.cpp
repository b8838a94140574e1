#include "web/pages/teacher_pages.h"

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
    page.erase(at, page.find("</p>\n", at) + 5 - at);
    return {page, true};
}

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
        for (int k = 1; k < HallOfFame::Ranks; ++k)
            hall += fameRecord("----------", 0, "----------");
        std::ofstream(cls_.directory / "bnlvl34.scr", std::ios::binary) << hall;
    }
    void TearDown() override { fs::remove_all(cls_.directory); }

    ServedClass cls_;
};

TEST_F(TeacherPagesTest, ThePageIsTheReportWithItsDownloads)
{
    auto [page, made] = withoutMadeLine(teacherReportPage(cls_, "/tolvane"));
    EXPECT_TRUE(made);
    std::string report = htmlReport(loadClass(cls_.directory), {});
    // Everything of the report is there, links under its heading.
    std::size_t heading = report.find("</h1>\n") + 6;
    EXPECT_EQ(page.substr(0, heading), report.substr(0, heading));
    EXPECT_NE(page.find(report.substr(heading)), std::string::npos);
    EXPECT_NE(page.find("Annie &lt;b&gt;"), std::string::npos);
    for (std::string_view name : TeacherDownloadNames)
        EXPECT_NE(page.find("href=\"/tolvane/teacher/" + std::string(name) + "\""), std::string::npos) << name;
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
        auto [body, made] = withoutMadeLine(download->body);
        EXPECT_EQ(made, c.name == "report.html");
        EXPECT_EQ(body, c.body);
    }
    EXPECT_NE(cases[0].body.find("Annie <b>"), std::string::npos);
    for (const char* other : {"", "report", "report.txt", "../report.csv", "/report.csv", "Report.csv"})
        EXPECT_FALSE(teacherDownload(cls_, other)) << other;
}

TEST_F(TeacherPagesTest, AFileNameKeepsOnlyPlainCharactersOfTheClassName)
{
    cls_.name = "Mrs. \"O\" 4b/ø";
    EXPECT_EQ(teacherDownload(cls_, "halls.csv")->fileName, "tolvane-Mrs___O__4b___-halls.csv");
}

TEST(TeacherTemplateTest, AsksForThePasswordAndClassWithNothingInline)
{
    std::ifstream in(fs::path(TOLVANE_PAGE_SOURCES) / "teacher.html", std::ios::binary);
    std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(page.empty());
    for (const char* wanted : {"action=\"{{base}}/teacher\"", "method=\"post\"", "name=\"password\"",
                               "type=\"password\"", "name=\"class\"", "{{message}}",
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

TEST(InlineStyleTest, EachStyleElementGivesItsHash)
{
    // printf 'a{}' | openssl dgst -sha256 -binary | base64, and the same of "b{}".
    EXPECT_EQ(inlineStyleSources("<head><style>a{}</style></head>"),
              "'sha256-X1RutGBrXCt9KkSaXMK7tHftWiRscFHOhxsS8tv8hBk='");
    EXPECT_EQ(inlineStyleSources("<style>a{}</style><p><style>b{}</style>"),
              "'sha256-X1RutGBrXCt9KkSaXMK7tHftWiRscFHOhxsS8tv8hBk=' 'sha256-7yqHVAesot11p6HczDsgKRipvI5UPgs97z80zNXlans='");
    EXPECT_EQ(inlineStyleSources("<p>no style</p>"), "");
}

}  // namespace
}  // namespace tolvane
