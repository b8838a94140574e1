#include "game/title_screen.h"

#include <string>

namespace tolvane {

namespace {

std::string boxLine(char left, char right)
{
    return char(left) + std::string(28, char(205)) + char(right);
}

}  // namespace

void TitleScreen::run()
{
    TextScreen& screen = console_.screen();
    screen.clear();
    screen.setColours(7, 0);
    screen.locate(2, 25);
    screen.write(boxLine(char(201), char(187)));
    for (int row = 3; row <= 10; ++row) {
        screen.locate(row, 25);
        screen.write(std::string(1, char(186)));
        screen.locate(row, 54);
        screen.write(std::string(1, char(186)));
    }
    screen.locate(11, 25);
    screen.write(boxLine(char(200), char(188)));
    screen.setColours(2, 0);
    screen.locate(4, 30);
    screen.write("Tolvane");
    screen.locate(5, 34);
    screen.write("Version 1.0");
    screen.setColours(6, 0);
    screen.locate(25, 29);
    screen.write("Press any key to begin");
    screen.setColours(0, 0);
    waitForKey(console_);
    screen.clear();
}

}  // namespace tolvane
