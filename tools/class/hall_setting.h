#pragma once

#include <filesystem>
#include <iosfwd>

#include "class/class_changes.h"

namespace tolvane {

enum class ClassToolStatus : int;

// The class's setting whether children may reset a Hall of Fame on its screen, in the
// settings file of the play directory (ClassSettings).
//
// showHallReset says what the game goes by and why: the file's setting, or, without a
// file that says (or with one the game does not use, named with the reason), the
// game's own default. setHallReset writes the file whole (PendingFile, mode 0644), the
// other lines of a file that is used kept; only the directory's owner or root may,
// since the game uses no one else's file. Both show the setting as it is after. A
// preview checks the same, writes nothing and shows the setting as it would be.
ClassToolStatus showHallReset(const std::filesystem::path& directory, const std::filesystem::path& shown,
                              std::ostream& out);
ClassToolStatus setHallReset(const std::filesystem::path& directory, const std::filesystem::path& shown, bool on,
                             std::ostream& out, std::ostream& err, Trial trial = Trial::Make);

}  // namespace tolvane
