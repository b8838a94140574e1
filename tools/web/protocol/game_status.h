#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/protocol/game_event.h"

namespace tolvane {

// Where one game is, as its events and its page tell it: what it waits for, who plays at
// which level, the problem and the tries on it, the points of this visit (since the
// player signed in), the child's last key and whether the page is there.
struct GameStatus {
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t MostChoices = 9;

    std::string waitingFor;  // the kind of the last wait; empty before the first
    std::string f1;          // what F1 does there; empty where nothing
    std::vector<ChoiceEvent> choices;  // the level choice's, while it waits for one
    bool signedIn = false;
    std::string name;
    char level = '?';
    std::uint32_t problem = 0;  // 0: none on the screen yet
    std::uint32_t tries = 0;    // tries used on it
    std::uint64_t points = 0;
    std::optional<std::uint32_t> rank;
    bool ended = false;
    Clock::time_point lastKey;
    bool connected = false;

    // Takes in what the game said; true when it now waits for something (again), so
    // the page's keys are to follow.
    bool apply(const GameEvent& event);

    // The page's STATE text for the wait: `wait KIND[ f1=ACTION]`, then a `choice K
    // LABEL` line a level choice, or `pad CHARS` at an answer. Empty before the first
    // wait and once the game ends.
    std::string stateText(std::string_view padCharacters) const;

    // What the child is doing, as the teacher reads it ("at the title", "answering").
    std::string_view doing() const;

private:
    std::vector<ChoiceEvent> comingChoices_;  // sent before the wait they belong to
};

// A running game as the teacher's page lists it.
struct LiveGame {
    unsigned number = 0;  // the server's own for the game
    GameStatus status;
    bool watched = false;
};

}  // namespace tolvane
