#include <csignal>

#include "console/terminal_console.h"
#include "game/game_driver.h"

int main(int argc, char** argv)
{
    // A write past the file-size limit then fails as "Disk full" instead of killing the game.
    std::signal(SIGXFSZ, SIG_IGN);
    int status = 0;
    {
        tolvane::TerminalConsole console(argc, argv);
        status = tolvane::GameDriver(console).run();
    }
    return status;
}
