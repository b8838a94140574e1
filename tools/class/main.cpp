/*
 * Starts the command line tool: fills a ClassToolSetting with the real environment, clock, owner
 * switch and installed paths, then hands the arguments to runClassTool and returns its status as
 * the exit status.
 */
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "class/class_tool.h"
#include "common/installed_tree.h"
#include "common/own_location.h"
#include "common/owner_switch.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    tolvane::ClassToolSetting setting;
    setting.environment = [](const char* name) -> const char* { return std::getenv(name); };
    setting.clock = [] { return std::time(nullptr); };
    setting.workAsOwner = tolvane::workAsOwnerOf;
    // In an installed tree the problem sources are in share/games/tolvane, found from bin/.
    if (std::filesystem::path own = tolvane::ownDirectory(); !own.empty()) {
        // These fields are set only when the program can tell its own directory; otherwise both
        // paths stay empty.
        setting.shareDirectory = (own / TOLVANE_SHARE_FROM_BIN).lexically_normal();
        setting.classesFile = tolvane::classesFile((own / TOLVANE_PREFIX_FROM_BIN).lexically_normal(), TOLVANE_SYSCONFDIR);
        setting.isMember = tolvane::processGroups();
    }
    try {
        return int(tolvane::runClassTool(args, std::cout, std::cerr, setting));
    } catch (const std::exception& e) {
        // An exception that escapes the command ends as one message and status 2.
        std::cerr << "tolvane-class: " << e.what() << '\n';
        return int(tolvane::ClassToolStatus::Usage);
    }
}
