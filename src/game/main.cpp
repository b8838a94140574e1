/*
 * Starts the game from the command line and turns its outcome into an exit status. Bad options or
 * an unusable descriptor end it with 2 before the console is made; otherwise the status is the
 * driver's.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/event_pipe.h"
#include "terminal/terminal_console.h"
#include "game/game_driver.h"
#include "game/game_options.h"

int main(int argc, char** argv)
{
    const tolvane::ParsedArguments parsed = tolvane::parseGameArguments(std::vector<std::string>(argv, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "tolvane: %s\n", parsed.error.c_str());
        return 2;
    }
    // Declared outside the block below, so that it outlives the driver, which is given a plain
    // pointer to it. Without the option that pointer is null.
    std::unique_ptr<tolvane::EventPipe> events;
    if (parsed.options.eventsFd >= 0) {
        const std::string why = tolvane::EventPipe::unusableBecause(parsed.options.eventsFd);
        if (!why.empty()) {
            std::fprintf(stderr, "tolvane: --events-fd %d: %s\n", parsed.options.eventsFd, why.c_str());
            return 2;
        }
        events = std::make_unique<tolvane::EventPipe>(parsed.options.eventsFd);
    }
    // The companion program gets the arguments without the game's own options.
    std::vector<char*> rest;
    for (const std::string& argument : parsed.rest) rest.push_back(const_cast<char*>(argument.c_str()));
    // Ends the list as argv ends, and is left out of the count passed on.
    rest.push_back(nullptr);

    int status = 0;
    std::string failure;
    {
        tolvane::TerminalConsole console(int(rest.size()) - 1, rest.data());
        tolvane::GameDriver driver(console, {}, {events.get(), parsed.options.hallResetWhenUnset});
        status = driver.run();
        // Copied here, since failure() refers to a string inside the driver, which is gone after
        // the block.
        failure = driver.failure();
    }
    // Once the terminal is given back, so that the line stays where the shell goes on.
    if (!failure.empty())
        std::fprintf(stderr, "tolvane: %s\n", failure.c_str());
    return status;
}
