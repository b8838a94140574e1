#pragma once

#include <string_view>

#include "console/text_screen.h"

namespace tolvane {

// One line of a screen's drawing table: a text at a place in given colours. Neither
// setting the colours nor placing the cursor draws, so their order changes no cell.
inline void writeAt(TextScreen& screen, int row, int column, int foreground, int background,
                    std::string_view text, Break lineAfter = Break::No)
{
    screen.setColours(foreground, background);
    screen.locate(row, column);
    screen.write(text, lineAfter);
}

// Blanks at a place in given colours; unlike a text of blanks they never move to the
// next row first.
inline void blankAt(TextScreen& screen, int row, int column, int foreground, int background,
                    int count)
{
    screen.setColours(foreground, background);
    screen.locate(row, column);
    screen.writeBlanks(count);
}

}  // namespace tolvane
