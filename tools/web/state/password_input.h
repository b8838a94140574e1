#pragma once

#include <string>

namespace tolvane {

// One line read from the descriptor, without its line end ("\n" or "\r\n"); on a
// terminal the typing is not echoed. At the end of input, what was read (maybe empty).
// Throws std::system_error when the descriptor cannot be read.
std::string readPassword(int fd);

}  // namespace tolvane
