#pragma once

#include <string>

namespace tolvane {

// One fault found in a problem source.
struct Diagnostic {
    int line = 0;     // source line from 1; 0 for the source as a whole
    int problem = 0;  // the problem's number from 1; 0 outside any problem
    std::string message;

    bool operator==(const Diagnostic&) const = default;
};

}  // namespace tolvane
