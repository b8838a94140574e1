#pragma once

#include "console/keyboard.h"

namespace tolvane {

// The screens' choice keys: ESC is any key whose first code is 27.
inline bool isEscape(const KeyPress& key) { return key.firstCode() == 27; }
inline bool isF1(const KeyPress& key) { return key == KeyPress::scan(ScanCode::F1); }

// A one-character key of this capital letter or its small letter.
inline bool isLetter(const KeyPress& key, char capital)
{
    return key.text().size() == 1 && (key.text()[0] == capital || key.text()[0] == char(capital + ('a' - 'A')));
}

}  // namespace tolvane
