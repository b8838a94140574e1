#pragma once

#include <cstdint>
#include <optional>

#include "console/console.h"
#include "records/player_roster.h"

namespace tolvane {

// The random choice of a problem that the player has not done yet.
class ProblemDraw {
public:
    // Whether any whole problem from 1 to count is open in the map.
    static bool hasOpenProblem(float count, const ProgressMap& map);
    // Draws until a number from 1 to count that the map does not mark as done comes
    // up; nothing when there is none, since the draw would never end.
    static std::optional<std::int32_t> draw(Console& console, float count, const ProgressMap& map);
    // Whether the map marks problem n as done; positions past the map never are.
    static bool isDone(const ProgressMap& map, double n);
};

}  // namespace tolvane
