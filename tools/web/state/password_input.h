#pragma once

#include <functional>
#include <string>

namespace tolvane {

// One line read from the descriptor, without its line end ("\n" or "\r\n"); on a
// terminal the typing is not echoed. `ask`, when given, runs once the echo is off, so
// nothing typed after the question shows or is thrown away. At the end of input, what
// was read (maybe empty). Throws std::system_error when the descriptor cannot be read.
std::string readPassword(int fd, const std::function<void()>& ask = {});

}  // namespace tolvane
