#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/protocol/game_status.h"

namespace tolvane {

// The teacher's "Now playing" as JSON, for the page's own script:
//   {"class": NAME, "games": [{"game": N, "doing": TEXT, "name": NAME or null,
//    "level": LABEL or null, "problem": N or null, "tries": N, "points": N,
//    "idleSeconds": N, "connected": BOOL, "watched": BOOL}, ...]}
// `name` and `level` are null until a player signs in, `problem` until one is shown.
std::string nowPlayingJson(std::string_view className, const std::vector<LiveGame>& games,
                           GameStatus::Clock::time_point now);

// A JSON string of the text, quotes included: control codes and the characters HTML
// treats specially escaped, so it is safe wherever it lands.
std::string jsonString(std::string_view text);

}  // namespace tolvane
