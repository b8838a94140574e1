#pragma once

#include <string_view>

namespace tolvane {

// A text without its trailing blanks, with which bank records pad lines and answers.
inline std::string_view trimmedRight(std::string_view text)
{
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace tolvane
