#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// A source text decoded from UTF-8.
struct Utf8Text {
    std::u32string chars;  // the characters before the first malformed sequence
    int badColumn = 0;     // the column (from 1) of a malformed sequence, 0 when the text is sound
};

// Decodes strictly: overlong forms, surrogates and values above U+10FFFF are malformed.
Utf8Text decodeUtf8(std::string_view text);

}  // namespace tolvane
