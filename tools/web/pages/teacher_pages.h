#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "web/state/served_class.h"

namespace tolvane {

// A file the teacher downloads: the body with its type and the name to save it as.
struct TeacherDownload {
    std::string contentType, fileName, body;
};

// The same, written as the class's records are read, so that no roster's size sets the
// memory it takes: `write` writes the body (and raises FileTrouble as teacherDownload does).
struct TeacherDownloadStream {
    std::string contentType, fileName;
    std::function<void(std::ostream&)> write;
};

// The names teacherDownload answers to.
inline constexpr std::string_view TeacherDownloadNames[] = {"report.csv", "halls.csv", "report.html"};

// "report.csv" and "halls.csv" as the teacher's tool writes them in csv, "report.html"
// as it writes the report in html, read now under the game's shared lock; none for
// another name. The report looks for each level's source beside its bank and then in
// shareDirectory (the installed problem sources). A record file that cannot be read
// throws FileTrouble (common/file_trouble.h).
std::optional<TeacherDownload> teacherDownload(const ServedClass& cls, std::string_view name);
std::optional<TeacherDownload> teacherDownload(const ServedClass& cls, std::string_view name,
                                               const std::filesystem::path& shareDirectory);
std::optional<TeacherDownloadStream> teacherDownloadStream(const ServedClass& cls, std::string_view name,
                                                           const std::filesystem::path& shareDirectory);

}  // namespace tolvane
