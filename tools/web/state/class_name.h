#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// Why a name cannot be a class's name, or none. A name is at most 64 bytes of UTF-8
// with no control character, no '/' and no leading '.', so it is safe in a file name,
// a log line and a page.
std::optional<std::string> classNameProblem(std::string_view name);

}  // namespace tolvane
