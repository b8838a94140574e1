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

// The descriptor the game writes its events to, as its command line says.
inline constexpr int GameEventsDescriptor = 3;

// A game running in a pseudo-terminal of its own: its pid (also its session and process
// group), the terminal's master side, and the read sides of its events pipe and of its
// standard error, all three non-blocking and owned by the caller.
struct StartedGame {
    pid_t pid = -1;
    int master = -1;
    int events = -1;
    int errors = -1;
};

// Why a game could not be started: the step and the system's reason.
struct StartFailure {
    std::string reason;
};

// Starts the game in a new 80 x 25 pseudo-terminal, as its session leader with that
// terminal as its controlling one: standard input and output on the terminal, standard
// error on a pipe of its own, its events pipe on GameEventsDescriptor and no other
// descriptor open; with only TERM and LANG in its environment, default signals and the
// limits of a game. Its arguments are fixed: the events pipe, and a class without a
// Hall setting counted as one where children may not reset it.
std::variant<StartedGame, StartFailure> startGame(const GameLaunch& launch);

}  // namespace tolvane
