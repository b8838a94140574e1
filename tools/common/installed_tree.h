#pragma once

#include <filesystem>

namespace tolvane {

// The system's configuration directory of an installed tree's prefix, by the rule
// GNUInstallDirs gives CMake (packaging/installed_texts.cmake keeps it too, for the
// manual pages): an absolute sysconfdir as it is; else /etc for the prefixes / and
// /usr, /etc/opt/NAME for /opt/NAME, and sysconfdir under the prefix for any other.
std::filesystem::path systemConfigDirectory(const std::filesystem::path& prefix,
                                            const std::filesystem::path& sysconfdir);

// The classes file of the tree: tolvane/classes in its configuration directory.
std::filesystem::path classesFile(const std::filesystem::path& prefix, const std::filesystem::path& sysconfdir);

}  // namespace tolvane
