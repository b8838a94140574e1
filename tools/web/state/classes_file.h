#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "web/state/served_class.h"

namespace tolvane {

// The classes of a classes file, in file order, or the first fault as "FILE:LINE: reason"
// ("FILE: reason" for the file as a whole), with no class then.
struct ClassesFileResult {
    std::vector<ServedClass> classes;
    std::string error;
};

// One class a line: its name, blanks, and the absolute path of its play directory (the
// rest of the line, which may hold blanks). Blank lines and lines whose first non-blank
// is '#' are skipped. A name or a directory given twice is refused.
ClassesFileResult readClassesFile(const std::filesystem::path& file);

}  // namespace tolvane
