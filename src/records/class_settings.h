#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The class's settings file in the play directory, "class.conf": plain text, one
// setting a line as its name, blanks and its value; blank lines, lines beginning with
// "#" and lines the game does not know are passed over. The one setting so far:
//
//     hall-reset on|off    whether children may reset a Hall of Fame table
//
// Since another user may have put it there, the file is used only when distrustOf
// passes it (root's or the directory's owner's, which nobody else may change) and it is
// no larger than MostBytes; otherwise it counts as missing, and says why.
class ClassSettings {
public:
    static constexpr const char* FileName = "class.conf";
    static constexpr std::size_t MostBytes = 4096;

    enum class Found { Missing, Used, Ignored };

    // Reads the file in the directory open as `directoryFd` (an O_PATH descriptor
    // serves), never through a symbolic link.
    static ClassSettings read(int directoryFd);
    static ClassSettings parse(std::string_view text);

    Found found() const { return found_; }
    // Why a file that is there is not used; empty otherwise.
    const std::string& ignoredBecause() const { return ignoredBecause_; }
    // Nothing when the file does not say (or is not used).
    std::optional<bool> hallReset() const { return hallReset_; }
    // The text to write for the file with hall-reset set: the lines of the file used,
    // that one changed (or added), the others as they were.
    std::string textWithHallReset(bool on) const;

private:
    Found found_ = Found::Missing;
    std::string ignoredBecause_;
    std::string text_;
    std::optional<bool> hallReset_;
};

}  // namespace tolvane
