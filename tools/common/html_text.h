#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Text for an HTML page: & < > " and ' as character references.
std::string htmlEscaped(std::string_view text);

}  // namespace tolvane
