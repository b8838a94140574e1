#include <cstdio>
#include <string>

#include "terminal/terminal_console.h"
#include "game/game_driver.h"

int main(int argc, char** argv)
{
    int status = 0;
    std::string failure;
    {
        tolvane::TerminalConsole console(argc, argv);
        tolvane::GameDriver driver(console);
        status = driver.run();
        failure = driver.failure();
    }
    // Once the terminal is given back, so that the line stays where the shell goes on.
    if (!failure.empty())
        std::fprintf(stderr, "tolvane: %s\n", failure.c_str());
    return status;
}
