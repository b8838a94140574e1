#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tolvane::bench {

// The game under measure: $TOLVANE, or the tolvane beside this program's directory.
// Absolute, since the game starts in a directory of its own.
inline std::string gamePath()
{
    if (const char* path = std::getenv("TOLVANE")) return std::filesystem::absolute(path).string();
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tolvane").string();
}

}  // namespace tolvane::bench
