#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Whether the user is in a group, by the group's name.
using GroupMembership = std::function<bool(const std::string& group)>;

// The groups of the running process: its own and its supplementary groups.
GroupMembership processGroups();

// What the system's classes file says of one user: the class directory of the user's
// group, when exactly one directory is the user's.
struct UserClass {
    enum class Outcome {
        NoFile,          // there is no classes file
        Unusable,        // the file is there but not read (see the notices)
        NoClass,         // none of the user's groups is in it
        OneClass,        // directory is the user's class
        SeveralClasses,  // the user's groups have different directories: none is chosen
    };
    Outcome outcome = Outcome::NoFile;
    std::filesystem::path directory;  // with OneClass
    std::string group;                // with OneClass: the group whose line chose it
    std::size_t line = 0;             // with OneClass: that line
    // What the administrator should mend, each as "FILE:LINE: what" or "FILE: what".
    std::vector<std::string> notices;
};

// The system's classes file as read: only when it can be trusted as the system's, a
// regular file of root's or the user's own that nobody else may write, since whoever
// may change it chooses where the children play and so which vendora runs as them.
struct SystemFileText {
    enum class Outcome { NoFile, Unusable, Read };
    Outcome outcome = Outcome::NoFile;
    std::string text;  // with Read
    std::string why;   // with Unusable: the reason, as "others may change it (mode 0666)"
};
SystemFileText readSystemFile(const std::filesystem::path& file);

// Reads the classes file: one class a line, a group's name, blanks and the absolute
// path of the class directory (the rest of the line, which may hold blanks). Blank lines
// and lines whose first non-blank is '#' are skipped. Only the lines of the user's groups
// count, and any fault of another group's line is not the user's concern; a line of the
// user's with a directory that is not an absolute path is left out with a notice.
UserClass classOfUser(std::string_view text, const std::filesystem::path& file, const GroupMembership& isMember);

// The same from the file itself, read by readSystemFile. A file that is not there is
// NoFile, quietly; one that cannot be read or trusted is Unusable, with the reason in
// the notices.
UserClass readClassOfUser(const std::filesystem::path& file, const GroupMembership& isMember);

}  // namespace tolvane
