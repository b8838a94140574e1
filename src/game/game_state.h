#pragma once

namespace tolvane {

// The driver's states.
enum class GameState { FreshStart, NamePrompt, Problem, HallOfFame };

}  // namespace tolvane
