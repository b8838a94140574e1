#pragma once

#include <string_view>

namespace tolvane {

// A header's value or element without the spaces and tabs around it, as HTTP allows
// them there.
inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace tolvane
