#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <variant>

namespace tolvane {

// How a class's game is started: the program and the class directory it plays in.
struct GameLaunch {
    std::filesystem::path program;
    std::filesystem::path directory;
};

// A game running in a pseudo-terminal of its own: its pid (also its session and process
// group) and the terminal's master side, which the caller owns.
struct StartedGame {
    pid_t pid = -1;
    int master = -1;
};

// Why a game could not be started: the step and the system's reason.
struct StartFailure {
    std::string reason;
};

// Starts the game in a new 80 x 25 pseudo-terminal, as its session leader with that
// terminal as its controlling one, with only TERM and LANG in its environment, no other
// descriptor open, default signals and the limits of a game.
std::variant<StartedGame, StartFailure> startGame(const GameLaunch& launch);

}  // namespace tolvane
