#include "game/problem_turn.h"

namespace tolvane {

// Placeholder until the problem turn lands.
GameState ProblemTurn::run(SignedInPlayer&, bool&)
{
    return GameState::HallOfFame;
}

}  // namespace tolvane
