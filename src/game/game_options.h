#pragma once

#include <string>
#include <vector>

namespace tolvane {

// The options a class server starts the game with. They stand before any other
// argument; the arguments after them (and after a "--" that ends them) are the ones the
// companion program is handed, as it was before these options were there.
struct GameOptions {
    int eventsFd = -1;  // --events-fd N: the descriptor the events go to; -1 for none
    // --hall-reset-default on|off: whether children may reset the Hall of Fame when
    // the class has no settings file that says.
    bool hallResetWhenUnset = true;
};

struct ParsedArguments {
    GameOptions options;
    std::vector<std::string> rest;  // what the companion program gets, argv[0] first
    std::string error;              // not empty: the arguments are refused, and why
};

ParsedArguments parseGameArguments(const std::vector<std::string>& arguments);

}  // namespace tolvane
