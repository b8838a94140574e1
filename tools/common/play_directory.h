#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/user_class.h"

namespace tolvane {

// Looks up an environment variable: null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// $HOME, else the user's home directory in the password database; empty when neither
// is known.
std::filesystem::path homeDirectory(const EnvironmentLookup& environment);

// What the play directory rule reads.
struct PlaySetting {
    EnvironmentLookup environment;
    std::filesystem::path classesFile = {};  // the system's classes file; empty: none
    GroupMembership isMember = {};           // the user's groups, for the classes file
};

// The directory chosen, and by which rule.
struct PlayDirectoryChoice {
    enum class Rule { OwnDirectory, Class, DataHome, Home, None };
    std::filesystem::path directory;  // empty with None: not even a home directory is known
    Rule rule = Rule::None;
    std::string reason;                // the rule in words, as tolvane --where gives it
    std::vector<std::string> notices;  // what the classes file's administrator should mend
};

// The directory a class plays in, by one rule for the launcher and the teacher's tool:
// $TOLVANE_DIR when set and not empty; else the class directory of the classes file,
// when the user's groups have exactly one there; else $XDG_DATA_HOME/tolvane (an
// absolute path only, as the base directory rule asks); else ~/.local/share/tolvane.
PlayDirectoryChoice choosePlayDirectory(const PlaySetting& setting);
// The same without a classes file; empty when not even a home directory is known.
std::filesystem::path playDirectory(const EnvironmentLookup& environment);

}  // namespace tolvane
