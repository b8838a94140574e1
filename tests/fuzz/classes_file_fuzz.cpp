// The system's classes file as any bytes, read for a child in some of its groups: the
// class chosen is an absolute path without control characters that a line of one of
// the child's groups names, and every line the child's groups do not have is passed
// over without a word.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/class_lines.h"
#include "common/user_class.h"
#include "fuzz_support.h"

using tolvane::fuzzing::require;

namespace {

// The child is in the groups whose name begins with a letter from a to m.
bool childsGroup(std::string_view group)
{
    return !group.empty() && group.front() >= 'a' && group.front() <= 'm';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvane::UserClass found =
        tolvane::classOfUser(text, "classes", [](const std::string& group) { return childsGroup(group); });
    const auto lines = tolvane::classLines(text);
    std::size_t childsLines = 0;
    bool named = false;
    for (const tolvane::ClassLine& line : lines) {
        require(!line.name.empty() && line.name.front() != '#', "a line has a name and is no comment");
        if (!childsGroup(line.name))
            continue;
        ++childsLines;
        if (found.outcome == tolvane::UserClass::Outcome::OneClass && line.number == found.line) {
            named = line.name == found.group;
            require(std::filesystem::path(line.directory).lexically_normal() == found.directory ||
                        std::filesystem::path(line.directory).lexically_normal().parent_path() == found.directory,
                    "the class is the directory its line names");
        }
    }
    require(found.notices.size() <= childsLines + 1, "only the child's lines are spoken of");
    if (childsLines == 0)
        require(found.notices.empty() && found.outcome == tolvane::UserClass::Outcome::NoClass,
                "a file without the child's groups is no class, quietly");
    if (found.outcome == tolvane::UserClass::Outcome::OneClass) {
        require(named, "the class's line is one of the child's groups");
        require(found.directory.is_absolute(), "the class is an absolute path");
        require(!tolvane::holdsControl(found.directory.string()), "the class holds no control character");
    }
    return 0;
}
