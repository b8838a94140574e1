#include "console/terminal_console.h"
#include "game/game_driver.h"

int main(int argc, char** argv)
{
    int status = 0;
    {
        tolvane::TerminalConsole console(argc, argv);
        status = tolvane::GameDriver(console).run();
    }
    return status;
}
