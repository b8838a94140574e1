/*
 * Plays the title screen, and then the whole driver, on a ScriptedConsole and compares the
 * resulting grid. Keys are queued before run(), which takes them as the game polls. Once the
 * script is used up the console ends the input with InputEnded: the title screen lets it through,
 * while the driver turns it into a return of 0.
 */
#include <gtest/gtest.h>

#include "game/game_driver.h"
#include "game/title_screen.h"
#include "game/game_events.h"
#include "support/scripted_console.h"

namespace tolvane {
namespace {

using testing::ScriptedConsole;

std::string line(char left, char fill, char right)
{
    // 24 + 1 + 28 + 1 + 26 makes a full row of 80, with the left edge in column 25.
    return std::string(24, ' ') + left + std::string(28, fill) + right + std::string(26, ' ');
}

TEST(TitleScreen, DrawsTheBoxAndTextsInTheirColours)
{
    ScriptedConsole console;
    GameEvents events;
    console.screen().write("left over from before");
    // No key: the title is drawn and the script's end stops the wait.
    EXPECT_THROW(TitleScreen(console, events).run(), InputEnded);
    const TextScreen& screen = console.screen();
    EXPECT_EQ(console.row(1), std::string(80, ' '));
    EXPECT_EQ(console.row(2), line(char(201), char(205), char(187)));
    for (int row = 3; row <= 10; ++row) {
        std::string expected = line(char(186), ' ', char(186));
        // Offsets count from 0 and cells from 1, so offset 29 is column 30. Each text replaces as
        // many blanks as it has characters, which keeps the row at 80.
        if (row == 4) expected.replace(29, 7, "Tolvane");
        if (row == 5) expected.replace(33, 11, "Version 1.0");
        EXPECT_EQ(console.row(row), expected) << "row " << row;
    }
    EXPECT_EQ(console.row(11), line(char(200), char(205), char(188)));
    EXPECT_EQ(console.row(25), std::string(28, ' ') + "Press any key to begin" + std::string(30, ' '));
    EXPECT_EQ(screen.cell(2, 25), (Cell{201, 7, 0, false}));
    EXPECT_EQ(screen.cell(4, 30), (Cell{'T', 2, 0, false}));
    EXPECT_EQ(screen.cell(5, 44), (Cell{'0', 2, 0, false}));
    EXPECT_EQ(screen.cell(25, 29), (Cell{'P', 6, 0, false}));
    EXPECT_EQ(screen.cell(12, 1), (Cell{' ', 7, 0, false}));
}

TEST(TitleScreen, AnyKeyEndsItWithTheScreenClearedToBlack)
{
    for (auto key : {KeyPress::character('a'), KeyPress::scan(59), KeyPress::scan(72)}) {
        ScriptedConsole console;
        GameEvents events;
        // A first code of 0 marks a key that is told by its scan code, and scan() queues both
        // codes.
        if (key.firstCode() == 0)
            console.scan(key.lastCode());
        else
            console.key(key.firstCode());
        TitleScreen(console, events).run();
        EXPECT_EQ(console.stepsLeft(), 0u);
        // Colour 0 tells this clearing from the blanks around the title, which have colour 7.
        EXPECT_EQ(console.screen().cell(2, 25), (Cell{' ', 0, 0, false}));
        EXPECT_EQ(console.screen().cursorRow(), 1);
    }
}

TEST(GameDriver, GoesFromTheTitleToTheNamePromptAndEndsQuietlyWhenKeysRunOut)
{
    ScriptedConsole console;
    GameEvents events;
    // A one-digit month and day show the zero padding and that the month comes first.
    console.manualClock().set({2004, 3, 5, 23, 59, 0, 0});
    // The single key is used up by the title, so the name prompt is where the input ends.
    console.key(' ');
    EXPECT_EQ(GameDriver(console).run(), 0);
    EXPECT_EQ(console.row(1), std::string(30, ' ') + "TOLVANE" + std::string(43, ' '));
    EXPECT_EQ(console.row(2).substr(0, 45), std::string(35, ' ') + "03-05-2004");
    EXPECT_EQ(console.screen().cell(1, 31), (Cell{'T', 3, 1, false}));
    EXPECT_EQ(console.screen().cell(2, 36), (Cell{'0', 2, 1, false}));
    EXPECT_EQ(console.row(12).substr(0, 24), "Please enter your name: ");
    EXPECT_EQ(console.row(25).substr(0, 18), "ESC - exit program");
}

}  // namespace
}  // namespace tolvane
