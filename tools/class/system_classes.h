#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace tolvane {

enum class ClassToolStatus : int;

// Adds the class's line, "GROUP DIRECTORY", to the system's classes file, so that
// the group's children play in the directory (see tolvane(6)). Only root may: the file
// chooses where every child plays. The directory is written absolute. The change is
// one read and one whole new file renamed into place, under a lock on the file's
// directory that other runs of this take too; the file is made (0644, in a directory
// made 0755) when missing. A file the launcher would not trust is not changed, nor one
// in which the group has another class already; the same line twice is not written.
// With Check, only says whether it would be refused, changing nothing.
enum class SystemClassStep { Check, Add };
ClassToolStatus addSystemClass(const std::filesystem::path& classesFile, const std::string& group,
                               const std::filesystem::path& directory, SystemClassStep step, std::ostream& out,
                               std::ostream& err);

}  // namespace tolvane
