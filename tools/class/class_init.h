#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace tolvane {

enum class ClassToolStatus : int;

// Sets up a class's shared directory: DIR made (or taken, when it is the teacher's own)
// for the group, owned by the teacher with mode 3770, so the group may make files there
// but no child may remove or replace another's (sticky) and what is made there belongs
// to the group (setgid); the empty roster and both Halls of Fame made as the teacher's
// 0660 files where missing; the banks (0644) and the companion program (0755) copied in
// from `installed` where missing. Prints what it made and what it found there already.
ClassToolStatus initClass(const std::filesystem::path& directory, const std::string& groupName,
                          const std::filesystem::path& installed, std::ostream& out, std::ostream& err);

}  // namespace tolvane
