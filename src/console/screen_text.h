#pragma once

#include <string>

#include "console/text_screen.h"

namespace tolvane {

// The screen as 25 lines of UTF-8 text, blanks at the line ends left out.
std::string screenText(const TextScreen& screen);

}  // namespace tolvane
