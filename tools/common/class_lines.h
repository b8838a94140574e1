#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tolvane {

// One line of a classes file, of the form both the system's and the class server's
// take: a name, blanks, and a directory, which is the rest of the line and may hold
// blanks.
struct ClassLine {
    std::size_t number;          // counted from 1
    std::string_view name;
    std::string_view directory;  // trimmed; empty when the line holds only a name
};

// The lines of text that are neither blank nor comments (first non-blank '#'), each
// trimmed; a byte order mark before the first line is passed over.
std::vector<ClassLine> classLines(std::string_view text);

// Whether the text holds a control character (below 0x20, or DEL).
bool holdsControl(std::string_view text);

}  // namespace tolvane
