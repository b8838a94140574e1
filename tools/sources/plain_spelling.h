#pragma once

#include <optional>
#include <string>

namespace tolvane {

// How a source can write a character that a screen line cannot hold (one outside
// code page 437, or one the screen acts on) with characters it can: "EUR" for the
// euro sign, "a" for "ã", "..." for an ellipsis; an empty text for an invisible
// character that is best left out. Nothing when no such spelling is known.
std::optional<std::string> plainSpelling(char32_t c);

}  // namespace tolvane
