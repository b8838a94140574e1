#include "web/pages/teacher_pages.h"

#include <sodium.h>

#include <ctime>
#include <sstream>

#include "class/class_records.h"
#include "class/class_report.h"
#include "class/html_report.h"
#include "common/html_text.h"
#include "records/level.h"
#include "web/state/password_hash.h"

namespace tolvane {

namespace {

// A file name made of the class's name that needs no quoting anywhere.
std::string downloadName(const std::string& cls, std::string_view what)
{
    std::string name = "tolvane-";
    for (char c : cls) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_';
        name.push_back(plain ? c : '_');
    }
    return name + "-" + std::string(what);
}

std::string downloadLinks(const std::string& basePath)
{
    std::string base = htmlEscaped(basePath) + "/teacher/";
    return "<p class=\"note\">Download: <a href=\"" + base + "report.csv\">the class as CSV</a> &middot; <a href=\"" + base +
           "halls.csv\">the Halls of Fame as CSV</a> &middot; <a href=\"" + base +
           "report.html\">this report as a page</a></p>\n";
}

std::string nowPlayingLink(const std::string& basePath)
{
    return "<p class=\"note\"><a href=\"" + htmlEscaped(basePath) +
           "/teacher/now\">Now playing</a>: the class's games as they go, and a child's screen to watch</p>\n";
}

// The records as the teacher's tool reports them: read now, and stating when.
ClassRecords recordsForReport(const ServedClass& cls)
{
    ClassRecords records = loadClass(cls.directory);
    records.madeAt = reportTime(std::time(nullptr));
    return records;
}

}  // namespace

std::string teacherReportPage(const ServedClass& cls, const std::string& basePath)
{
    return teacherReportPage(cls, basePath, {});
}

std::string teacherReportPage(const ServedClass& cls, const std::string& basePath,
                              const std::filesystem::path& shareDirectory)
{
    std::string page = htmlReport(recordsForReport(cls), shareDirectory);
    // The links go under the heading, where a teacher looks first.
    constexpr std::string_view Heading = "</h1>\n";
    std::size_t at = page.find(Heading);
    at = at == std::string::npos ? page.find("<body>\n") + 7 : at + Heading.size();
    page.insert(at, "<p class=\"note\">Class: " + htmlEscaped(cls.name) + "</p>\n" + nowPlayingLink(basePath) +
                        downloadLinks(basePath));
    return page;
}

std::optional<TeacherDownload> teacherDownload(const ServedClass& cls, std::string_view name)
{
    return teacherDownload(cls, name, {});
}

std::optional<TeacherDownload> teacherDownload(const ServedClass& cls, std::string_view name,
                                               const std::filesystem::path& shareDirectory)
{
    std::optional<TeacherDownloadStream> stream = teacherDownloadStream(cls, name, shareDirectory);
    if (!stream) return std::nullopt;
    std::ostringstream body;
    stream->write(body);
    return TeacherDownload{std::move(stream->contentType), std::move(stream->fileName), body.str()};
}

std::optional<TeacherDownloadStream> teacherDownloadStream(const ServedClass& cls, std::string_view name,
                                                           const std::filesystem::path& shareDirectory)
{
    constexpr const char* Csv = "text/csv; charset=utf-8";
    if (name == "report.csv")
        return TeacherDownloadStream{Csv, downloadName(cls.name, "report.csv"), [cls, shareDirectory](std::ostream& out) {
                                         writeClassReport(recordsForReport(cls), ReportFormat::Csv, shareDirectory, out);
                                     }};
    if (name == "halls.csv")
        return TeacherDownloadStream{Csv, downloadName(cls.name, "halls.csv"), [cls](std::ostream& out) {
                                         out << hallsReport({loadHall(cls.directory, Level::all()[0]),
                                                             loadHall(cls.directory, Level::all()[1])},
                                                            ReportFormat::Csv);
                                     }};
    if (name == "report.html")
        return TeacherDownloadStream{"text/html; charset=utf-8", downloadName(cls.name, "report.html"),
                                     [cls, shareDirectory](std::ostream& out) {
                                         writeHtmlReport(recordsForReport(cls), shareDirectory, out);
                                     }};
    return std::nullopt;
}

std::string inlineStyleSources(std::string_view page)
{
    needSodium();
    std::string sources;
    constexpr std::string_view Open = "<style>", Close = "</style>";
    for (std::size_t at = page.find(Open); at != std::string_view::npos; at = page.find(Open, at)) {
        at += Open.size();
        std::size_t end = page.find(Close, at);
        if (end == std::string_view::npos)
            break;
        std::string_view style = page.substr(at, end - at);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(style.data()), style.size());
        char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
        sources += (sources.empty() ? "'sha256-" : " 'sha256-") + std::string(base64) + "'";
        at = end + Close.size();
    }
    return sources;
}

}  // namespace tolvane
