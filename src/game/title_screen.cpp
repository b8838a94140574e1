/*
 * Draws the title box at fixed screen positions, reports the wait to the events and then blocks
 * until a key comes.
 */
#include "game/title_screen.h"

#include <string>

#include "game/screen_writing.h"

namespace tolvane {

namespace {

std::string boxLine(char left, char right)
{
    // One corner, 28 bars and one corner make 30 cells, so a line begun at column 25 ends at
    // column 54, where run puts the right side.
    return char(left) + std::string(28, char(205)) + char(right);
}

}  // namespace

void TitleScreen::run()
{
    TextScreen& screen = console_.screen();
    screen.clear();
    const std::string side(1, char(186));
    writeAt(screen, 2, 25, 7, 0, boxLine(char(201), char(187)));
    for (int row = 3; row <= 10; ++row) {
        writeAt(screen, row, 25, 7, 0, side);
        writeAt(screen, row, 54, 7, 0, side);
    }
    writeAt(screen, 11, 25, 7, 0, boxLine(char(200), char(188)));
    writeAt(screen, 4, 30, 2, 0, "Tolvane");
    writeAt(screen, 5, 34, 2, 0, "Version 1.0");
    writeAt(screen, 25, 29, 6, 0, "Press any key to begin");
    screen.setColours(0, 0);
    events_.waitFor(Awaited::Key);
    waitForKey(console_);
    screen.clear();
}

}  // namespace tolvane
