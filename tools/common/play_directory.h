#pragma once

#include <filesystem>
#include <functional>

namespace tolvane {

// Looks up an environment variable: null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// $HOME, else the user's home directory in the password database; empty when neither
// is known.
std::filesystem::path homeDirectory(const EnvironmentLookup& environment);

// The directory a class plays in, by one rule for the launcher and the teacher's tool:
// $TOLVANE_DIR when set and not empty, else $XDG_DATA_HOME/tolvane (an absolute path
// only, as the base directory rule asks), else ~/.local/share/tolvane. Empty when not
// even a home directory is known.
std::filesystem::path playDirectory(const EnvironmentLookup& environment);
std::filesystem::path playDirectory();

}  // namespace tolvane
