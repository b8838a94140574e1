#pragma once

#include <filesystem>
#include <string>

namespace tolvane {

// One class the server serves: the name its teacher and the state know it by, and the
// play directory its games run in.
struct ServedClass {
    std::string name;
    std::filesystem::path directory;
    bool closed = false;  // gone from the classes file: no new session, its games end as they do
};

}  // namespace tolvane
