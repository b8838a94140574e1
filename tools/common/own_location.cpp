/*
 * Finds the running program's directory through /proc/self/exe, the link Linux keeps for each
 * process.
 */
#include "common/own_location.h"

#include <system_error>

namespace tolvane {

std::filesystem::path ownDirectory()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return program.parent_path();
}

}  // namespace tolvane
