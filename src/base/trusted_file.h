#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace tolvane {

// Whether a file found in a directory that others may write into (a class's) is one
// to go by: a regular file, reached without a symbolic link, that belongs to root, to
// the directory's owner or to `alsoTrusted`, and that nobody else may change (its
// group may when the group is its owner's alone, as the group of one's own name that a
// umask of 002 leaves on one's files). Nothing when it is; otherwise why not, as a
// phrase such as "anyone may change it". `file` is what fstat gave for the file as
// opened with O_NOFOLLOW (a link is then itself), `directory` for its directory.
std::optional<std::string> distrustOf(const struct stat& file, const struct stat& directory,
                                      std::optional<uid_t> alsoTrusted = std::nullopt);

}  // namespace tolvane
