#pragma once

#include <filesystem>

namespace tolvane {

// The directory that holds the running program, so an installed tree finds its parts
// wherever it was put (any prefix, a staging directory). Empty when it cannot be told.
std::filesystem::path ownDirectory();

}  // namespace tolvane
