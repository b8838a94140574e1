#pragma once

#include <stdexcept>

namespace tolvane {

// A file that a tool cannot read or write, named in the message with the system's
// reason: the tool reports it as its own file error and ends with its usage status.
class FileTrouble : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tolvane
