#include "game/problem_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane {

bool ProblemDraw::isDone(const ProgressMap& map, double n)
{
    return n >= 1 && n <= double(map.size()) && map[std::size_t(n) - 1] == 'D';
}

bool ProblemDraw::hasOpenProblem(float count, const ProgressMap& map)
{
    const double whole = std::floor(double(count));
    // Numbers past the map are never marked, so a bank that long always has one.
    if (whole > double(map.size()))
        return true;
    for (double n = 1; n <= whole; ++n)
        if (!isDone(map, n))
            return true;
    return false;
}

std::optional<std::int32_t> ProblemDraw::draw(Console& console, float count, const ProgressMap& map)
{
    if (!hasOpenProblem(count, map))
        return std::nullopt;
    for (;;) {
        console.chance().reseed(double(console.clock().secondsSinceMidnight()));
        const float u = console.chance().next();
        // Every value here is a single, so each product is rounded to single
        // precision before the next one, as the stored counts and scores are.
        const float scaled = u * count;
        const float r = std::floor(scaled * 1.5f);
        if (r == 0 || r > count || isDone(map, double(r)))
            continue;
        // A count beyond the record numbers gives a number that reading refuses.
        constexpr double Highest = std::numeric_limits<std::int32_t>::max();
        return std::int32_t(std::min(double(r), Highest));
    }
}

}  // namespace tolvane
