/*
 * Turns a class and a download name into a content type, a file name and a writer that produces
 * the body. Choosing the download reads no record file: the class is read when the writer is
 * called, so a read failure surfaces there and not in the lookup. The in-memory form runs the same
 * writer into a string, so both forms give the same body.
 */
#include "web/pages/teacher_pages.h"

#include <ctime>
#include <sstream>

#include "class/class_records.h"
#include "class/class_report.h"
#include "class/html_report.h"
#include "records/level.h"

namespace tolvane {

namespace {

// A file name made of the class's name that needs no quoting anywhere.
std::string downloadName(const std::string& cls, std::string_view what)
{
    std::string name = "tolvane-";
    for (char c : cls) {
        // Spelled out in ASCII, so no locale changes it and each byte of a UTF-8 letter becomes
        // its own '_': "5 é" gives "tolvane-5___-report.csv". teacherFile puts the result between
        // quotes in a header unescaped.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_';
        name.push_back(plain ? c : '_');
    }
    return name + "-" + std::string(what);
}

// The records as the teacher's tool reports them: read now, and stating when.
ClassRecords recordsForReport(const ServedClass& cls)
{
    ClassRecords records = loadClass(cls.directory);
    records.madeAt = reportTime(std::time(nullptr));
    return records;
}

}  // namespace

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
    // If the writer throws, the exception leaves before a TeacherDownload exists, so the caller
    // never holds half a body.
    stream->write(body);
    return TeacherDownload{std::move(stream->contentType), std::move(stream->fileName), body.str()};
}

std::optional<TeacherDownloadStream> teacherDownloadStream(const ServedClass& cls, std::string_view name,
                                                           const std::filesystem::path& shareDirectory)
{
    constexpr const char* Csv = "text/csv; charset=utf-8";
    // The writers capture the class and the path by copy, because they run after this function has
    // returned and its reference parameters may be gone.
    if (name == "report.csv")
        return TeacherDownloadStream{Csv, downloadName(cls.name, "report.csv"), [cls, shareDirectory](std::ostream& out) {
                                         writeClassReport(recordsForReport(cls), ReportFormat::Csv, shareDirectory, out);
                                     }};
    if (name == "halls.csv")
        return TeacherDownloadStream{Csv, downloadName(cls.name, "halls.csv"), [cls](std::ostream& out) {
                                         // Both halls are loaded and the report made before
                                         // anything goes to the stream, so a failed read leaves it
                                         // untouched.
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

}  // namespace tolvane
