#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/owner_switch.h"
#include "common/play_directory.h"
#include "records/record_file.h"

namespace tolvane {

// Exit statuses of tolvane-class.
enum class ClassToolStatus : int {
    Done = 0,
    Refused = 1,  // the change was refused; the reason is on standard error
    Usage = 2,    // a wrong command line, or a file that cannot be read or written
};

struct ClassToolSetting {
    EnvironmentLookup environment;         // gives the play directory when --dir is not given
    std::filesystem::path shareDirectory;  // where the installed problem sources are
    std::function<std::time_t()> clock = {};  // the time a report states; none: it states none
    std::filesystem::path classesFile = {};   // the system's classes file, for the play directory
    GroupMembership isMember = {};            // the user's groups, for the classes file
    LockWaiting lockWaiting = {};             // how long a record file's lock is waited for
    OwnerSwitching workAsOwner = {};          // root becomes the class directory's owner; none: as is
};

// The commands of tolvane-class: args are the arguments after the program name.
// Results go to out, messages to err.
ClassToolStatus runClassTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                             const ClassToolSetting& setting);

}  // namespace tolvane
